/*
 * Sets up and inspects the system state around a test: registry keys, files, window stations,
 * child programs and loaded DLLs. The functions share no state of their own, and most turn a Win32
 * result into a plain success or failure. The clean-up calls also succeed when their target is
 * already gone, so they can run before a test as well as after it.
 */
#include "win32_testing.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>

namespace kt::platform::win32::testing {

std::string objectName(void* object) {
    char name[256] = {};
    DWORD needed = 0;
    // The last byte is held back, so the name stays terminated; a name that does not fit makes the
    // call fail and gives an empty string.
    if (!GetUserObjectInformationA(static_cast<HANDLE>(object), UOI_NAME, name, sizeof name - 1,
                                   &needed))
        return {};
    return name;
}

void* currentWindowStation() {
    return GetProcessWindowStation();
}

void* currentThreadDesktop() {
    return GetThreadDesktop(GetCurrentThreadId());
}

bool deleteKeyTree(const char* path) {
    const LSTATUS status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool makeKeyReadOnly(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    // Everyone (WD) may read (KR); no other access is granted to anyone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool done = ConvertStringSecurityDescriptorToSecurityDescriptorA(
                    "D:P(A;;KR;;;WD)", SDDL_REVISION_1, &descriptor, nullptr) != FALSE;
    if (done) {
        done = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
        // The conversion allocated the descriptor, so it is freed here whether or not the key
        // accepted it.
        LocalFree(descriptor);
    }
    RegCloseKey(key);
    return done;
}

bool createDirectories(const std::string& path) {
    // The shell call wants a full path; a relative one fails.
    const int result = SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

bool copyFile(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool deleteFile(const std::string& path) {
    // A missing file counts as deleted, but a missing folder on the way to it gives another error
    // code and so false.
    return DeleteFileA(path.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

long runAndWait(const std::string& commandLine) {
    // CreateProcessA takes a writable buffer, hence the copy.
    std::string line = commandLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A code with the top bit set comes back negative: 0xC0000005 gives -1073741819.
    return static_cast<long>(code);
}

std::string programFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // For C:\t\a.exe the last separator is at index 4, which leaves C:\t.
    return folder.substr(0, folder.find_last_of("\\/"));
}

bool loadLibrary(const std::string& dll) {
    return LoadLibraryA(dll.c_str()) != nullptr;
}

bool findsProcedure(const std::string& dll, const char* name) {
    // This only looks the module up and never loads it, so loadLibrary has to come first.
    const HMODULE module = GetModuleHandleA(dll.c_str());
    return module != nullptr && GetProcAddress(module, name) != nullptr;
}

} // namespace kt::platform::win32::testing
