// Win32 calls that the Windows build's tests make beside the backend's own
// ports: naming window stations and desktops, preparing registry keys and
// files, and finding a DLL's exports. Tests include this header, never the
// system's; only this directory's sources see <windows.h>.
#pragma once

#include <string>

namespace kt::platform::win32::testing {

// GetUserObjectInformationA(object, UOI_NAME): the name of a window station
// or desktop, or "" when it has none.
std::string objectName(void* object);

// The process's window station and the calling thread's desktop right now.
void* currentWindowStation();
void* currentThreadDesktop();

// RegDeleteTreeA(HKEY_LOCAL_MACHINE, path): removes the key and everything
// below it; true also when there was nothing to remove.
bool deleteKeyTree(const char* path);

// Gives the existing key a security descriptor that lets everyone read it
// and no one change it (a key such as an administrator locks).
bool makeKeyReadOnly(const char* path);

// The folder and its missing parents (SHCreateDirectoryExA).
bool createDirectories(const std::string& path);
bool copyFile(const std::string& from, const std::string& to);
bool deleteFile(const std::string& path);
// The file's bytes into `text`; false when it cannot be read.
bool readFile(const std::string& path, std::string& text);

// Starts the program (CreateProcessA with this command line), waits for it
// and answers its exit code, or -1 when it could not be started.
long runAndWait(const std::string& commandLine);

// The folder of the running program, without a trailing separator.
std::string programFolder();

// LoadLibraryA(dll): the DLL stays loaded for the rest of the process.
bool loadLibrary(const std::string& dll);
// GetProcAddress on the loaded DLL finds `name`.
bool findsProcedure(const std::string& dll, const char* name);

} // namespace kt::platform::win32::testing
