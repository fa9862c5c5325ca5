#include <shlobj.h>
#include <windows.h>

#include "platform/win32/backend_win32.h"
#include "seam/guarded.h"

#include <string>

namespace kt::platform::win32 {

int32_t Win32Shell::folderPath(int32_t folder, uint32_t flags, char* path) noexcept {
    return static_cast<int32_t>(SHGetFolderPathA(nullptr, folder, nullptr, flags, path));
}

// The path names the program to start; the command line only repeats it,
// quoted, as the program's own name. No command interpreter is involved.
bool Win32Shell::runProgram(const char* path) noexcept {
    std::string commandLine;
    // No memory for the command line: nothing is started.
    if (!guarded(false, [&] {
            commandLine = std::string("\"") + path + "\"";
            return true;
        }))
        return false;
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
