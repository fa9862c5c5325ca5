#include <shlobj.h>
#include <windows.h>

#include "platform/win32/backend_win32.h"

#include <string>

namespace kt::platform::win32 {

int32_t Win32Shell::folderPath(int32_t folder, uint32_t flags, char* path) {
    return static_cast<int32_t>(SHGetFolderPathA(nullptr, folder, nullptr, flags, path));
}

// The path names the program to start; the command line only repeats it,
// quoted, as the program's own name. No command interpreter is involved.
bool Win32Shell::runProgram(const char* path) {
    std::string commandLine;
    try {
        commandLine = std::string("\"") + path + "\"";
    } catch (...) {
        return false; // no memory for the command line: nothing is started
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace kt::platform::win32
