// The platform seam: every operating-system call that the library makes goes
// through one of the ports below. The win32 backend maps each operation 1:1
// onto the Win32 call named beside it; the sim backend answers from the
// simulated machine. The library never includes a platform header.
//
// Every port method is noexcept: a port answers each failure, its own trouble
// included, with the call's failure result (seam/guarded.h), since its
// callers are functions exported through a C interface.
#pragma once

#include "seam/access_rights.h"

#include <cstddef>
#include <cstdint>

namespace kt::platform {

// ---------------------------------------------------------------------------
// display (EnumDisplayDevicesA, CreateDCA, DeleteDC, ExtEscape)
// ---------------------------------------------------------------------------

// The fields of a display device record that the library uses; the sizes are
// those of the system's own record so that names are cut the same way.
struct DisplayDevice {
    char deviceName[32];    // e.g. "\\.\DISPLAY1"
    char deviceString[128]; // adapter name, compared byte for byte
};

// Opaque device context; null means none.
using DeviceContext = void*;

class DisplayPort {
public:
    virtual ~DisplayPort() = default;
    // EnumDisplayDevicesA(NULL, index, &device, 0): false when there is no
    // device at that index.
    virtual bool enumDisplayDevice(uint32_t index, DisplayDevice& device) noexcept = 0;
    // CreateDCA("DISPLAY", deviceName, NULL, NULL): null on failure.
    virtual DeviceContext createDC(const char* deviceName) noexcept = 0;
    // DeleteDC; a null context is ignored.
    virtual void deleteDC(DeviceContext dc) noexcept = 0;
    // ExtEscape(dc, code, inSize, in, outSize, out): the driver's raw answer.
    virtual int32_t extEscape(DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                              int32_t outSize, void* out) noexcept = 0;
};

// ---------------------------------------------------------------------------
// registry (RegOpenKeyExA, RegCreateKeyExA, RegQueryValueExA, RegSetValueExA,
// RegCloseKey), always below HKEY_LOCAL_MACHINE
// ---------------------------------------------------------------------------

using RegistryKey = void*;

// Win32 status codes that the registry port answers with.
namespace reg {
constexpr int32_t kSuccess = 0;           // ERROR_SUCCESS
constexpr int32_t kFileNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr int32_t kAccessDenied = 5;      // ERROR_ACCESS_DENIED
constexpr int32_t kInvalidHandle = 6;     // ERROR_INVALID_HANDLE
constexpr int32_t kInvalidParameter = 87; // ERROR_INVALID_PARAMETER
constexpr int32_t kMoreData = 234;        // ERROR_MORE_DATA

constexpr uint32_t kTypeNone = 0;   // REG_NONE
constexpr uint32_t kTypeSz = 1;     // REG_SZ
constexpr uint32_t kTypeBinary = 3; // REG_BINARY
constexpr uint32_t kTypeDword = 4;  // REG_DWORD
} // namespace reg

class RegistryPort {
public:
    virtual ~RegistryPort() = default;
    // RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key).
    virtual int32_t openKey(const char* path, uint32_t access, RegistryKey* key) noexcept = 0;
    // RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, 0, access, NULL, &key,
    // NULL): opens the key, creating it and its missing parents.
    virtual int32_t createKey(const char* path, uint32_t access, RegistryKey* key) noexcept = 0;
    // RegQueryValueExA(key, name, NULL, type, data, size). With data null only
    // the size is reported; a buffer smaller than the value gives kMoreData
    // and the size needed. type may be null.
    virtual int32_t queryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                               uint32_t* size) noexcept = 0;
    // RegSetValueExA(key, name, 0, type, data, size).
    virtual int32_t setValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                             uint32_t size) noexcept = 0;
    // RegCloseKey.
    virtual int32_t closeKey(RegistryKey key) noexcept = 0;
};

// ---------------------------------------------------------------------------
// display settings (EnumDisplaySettingsExA, ChangeDisplaySettingsExA,
// GetLastError)
// ---------------------------------------------------------------------------

// The fields of the system's display mode record (DEVMODEA) that the library
// reads or fills; every other byte of the system's record is 0.
struct DisplayModeRecord {
    uint16_t size;        // dmSize: kDisplayModeRecordSize
    uint16_t driverExtra; // dmDriverExtra
    uint32_t fields;      // dmFields: which of the values below are meant
    int32_t positionX;    // dmPosition
    int32_t positionY;
    uint32_t bitsPerPel;       // dmBitsPerPel
    uint32_t pelsWidth;        // dmPelsWidth
    uint32_t pelsHeight;       // dmPelsHeight
    uint32_t displayFrequency; // dmDisplayFrequency, Hz
};

namespace settings {
constexpr uint16_t kDisplayModeRecordSize = 156; // sizeof(DEVMODEA)

constexpr uint32_t kEnumCurrentSettings = 0xFFFFFFFF; // ENUM_CURRENT_SETTINGS
constexpr uint32_t kRawMode = 2;                      // EDS_RAWMODE

constexpr uint32_t kFieldPosition = 0x20;             // DM_POSITION
constexpr uint32_t kFieldBitsPerPel = 0x40000;        // DM_BITSPERPEL
constexpr uint32_t kFieldPelsWidth = 0x80000;         // DM_PELSWIDTH
constexpr uint32_t kFieldPelsHeight = 0x100000;       // DM_PELSHEIGHT
constexpr uint32_t kFieldDisplayFrequency = 0x400000; // DM_DISPLAYFREQUENCY

constexpr uint32_t kUpdateRegistry = 0x1; // CDS_UPDATEREGISTRY
constexpr uint32_t kTest = 0x2;           // CDS_TEST
constexpr uint32_t kReset = 0x40000000;   // CDS_RESET

constexpr int32_t kChangeSuccessful = 0; // DISP_CHANGE_SUCCESSFUL
constexpr int32_t kChangeRestart = 1;    // DISP_CHANGE_RESTART
constexpr int32_t kChangeFailed = -1;    // DISP_CHANGE_FAILED
constexpr int32_t kChangeBadMode = -2;   // DISP_CHANGE_BADMODE
constexpr int32_t kChangeBadFlags = -4;  // DISP_CHANGE_BADFLAGS
constexpr int32_t kChangeBadParam = -5;  // DISP_CHANGE_BADPARAM

constexpr uint32_t kErrorInvalidHandle = 6;         // ERROR_INVALID_HANDLE
constexpr uint32_t kErrorNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kErrorInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
constexpr uint32_t kErrorInvalidPrinterName = 1801; // ERROR_INVALID_PRINTER_NAME
} // namespace settings

class DisplaySettingsPort {
public:
    virtual ~DisplaySettingsPort() = default;
    // EnumDisplaySettingsExA(deviceName, modeNumber, &mode, flags). The
    // caller sets mode.size; false on failure, and lastError() says why.
    virtual bool enumDisplaySettings(const char* deviceName, uint32_t modeNumber,
                                     DisplayModeRecord& mode, uint32_t flags) noexcept = 0;
    // ChangeDisplaySettingsExA(deviceName, &mode, NULL, flags, NULL): a
    // DISP_CHANGE_ code.
    virtual int32_t changeDisplaySettings(const char* deviceName, const DisplayModeRecord& mode,
                                          uint32_t flags) noexcept = 0;
    // GetLastError() of the calling thread.
    virtual uint32_t lastError() noexcept = 0;
};

// ---------------------------------------------------------------------------
// session (GetProcessWindowStation, GetThreadDesktop, OpenWindowStationA,
// SetProcessWindowStation, CloseWindowStation, OpenInputDesktop,
// SetThreadDesktop, CloseDesktop)
// ---------------------------------------------------------------------------

// Opaque window station and desktop handles; null means none.
using WindowStation = void*;
using Desktop = void*;

namespace session {
constexpr uint32_t kMaximumAllowed = 0x2000000;   // MAXIMUM_ALLOWED
constexpr char kInteractiveStation[] = "WinSta0"; // the station whose desktops the user sees
} // namespace session

class SessionPort {
public:
    virtual ~SessionPort() = default;
    // GetProcessWindowStation(): null when the process has none. The handle
    // belongs to the system and is never closed.
    virtual WindowStation processWindowStation() noexcept = 0;
    // GetThreadDesktop(GetCurrentThreadId()): null when the thread has none.
    // Never closed either.
    virtual Desktop threadDesktop() noexcept = 0;
    // OpenWindowStationA(name, inherit, access): null on failure.
    virtual WindowStation openWindowStation(const char* name, bool inherit,
                                            uint32_t access) noexcept = 0;
    // SetProcessWindowStation(station).
    virtual bool setProcessWindowStation(WindowStation station) noexcept = 0;
    // CloseWindowStation(station).
    virtual bool closeWindowStation(WindowStation station) noexcept = 0;
    // OpenInputDesktop(flags, inherit, access): the desktop that receives the
    // user's input, or null.
    virtual Desktop openInputDesktop(uint32_t flags, bool inherit, uint32_t access) noexcept = 0;
    // SetThreadDesktop(desktop) for the calling thread.
    virtual bool setThreadDesktop(Desktop desktop) noexcept = 0;
    // CloseDesktop(desktop).
    virtual bool closeDesktop(Desktop desktop) noexcept = 0;
};

// ---------------------------------------------------------------------------
// shell (SHGetFolderPathA; CreateProcessA and WaitForSingleObject)
// ---------------------------------------------------------------------------

namespace shell {
constexpr int32_t kProgramFilesFolder = 0x26; // CSIDL_PROGRAM_FILES
constexpr uint32_t kCurrentPath = 0;          // SHGFP_TYPE_CURRENT
constexpr size_t kMaxPath = 260;              // MAX_PATH, terminator included
constexpr int32_t kOk = 0;                    // S_OK
} // namespace shell

class ShellPort {
public:
    virtual ~ShellPort() = default;
    // SHGetFolderPathA(NULL, folder, NULL, flags, path) into kMaxPath
    // characters: shell::kOk with the folder's path, or the system's failure
    // code with `path` left as it was.
    virtual int32_t folderPath(int32_t folder, uint32_t flags, char* path) noexcept = 0;
    // Starts the program at `path` with no arguments and waits until it has
    // ended. The program is started directly, never through a command
    // interpreter, so no character of the path is ever read as a command
    // (CreateProcessA with the path as the application and "\"path\"" as
    // its command line, then WaitForSingleObject). The new process inherits
    // the caller's window station and desktop. False when nothing could be
    // started; the program's exit status is not examined.
    virtual bool runProgram(const char* path) noexcept = 0;
};

// ---------------------------------------------------------------------------
// device driver (CreateFileA, DeviceIoControl, CloseHandle)
// ---------------------------------------------------------------------------

// Opaque handle of an open device; null means none (INVALID_HANDLE_VALUE).
using DeviceHandle = void*;

class DeviceDriverPort {
public:
    virtual ~DeviceDriverPort() = default;
    // CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
    // FILE_ATTRIBUTE_NORMAL, NULL): null when the device does not open.
    virtual DeviceHandle openDevice(const char* name) noexcept = 0;
    // DeviceIoControl(handle, code, in, inSize, out, outSize, &returned, NULL),
    // without overlapped I/O: true when the request succeeded. `returned` may
    // be null when the caller does not look at the count.
    virtual bool deviceControl(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize,
                               void* out, uint32_t outSize, uint32_t* returned) noexcept = 0;
    // CloseHandle.
    virtual bool closeDevice(DeviceHandle handle) noexcept = 0;
};

// ---------------------------------------------------------------------------
// register window: the device memory that the driver's map request made
// visible at `window`, word 0 of its answer
// ---------------------------------------------------------------------------

class RegisterWindowPort {
public:
    virtual ~RegisterWindowPort() = default;
    // One aligned 32-bit load at window + offset, never merged or left out.
    virtual uint32_t read32(uint32_t window, uint32_t offset) noexcept = 0;
    // One aligned 32-bit store at window + offset, never merged or left out.
    virtual void write32(uint32_t window, uint32_t offset, uint32_t value) noexcept = 0;
};

// ---------------------------------------------------------------------------
// clock (Sleep)
// ---------------------------------------------------------------------------

class ClockPort {
public:
    virtual ~ClockPort() = default;
    // Sleep(milliseconds): waits at least that long.
    virtual void sleep(uint32_t milliseconds) noexcept = 0;
};

// ---------------------------------------------------------------------------
// The ports of the running platform
// ---------------------------------------------------------------------------

struct Ports {
    DisplayPort* display;
    RegistryPort* registry;
    SessionPort* session;
    ShellPort* shell;
    DisplaySettingsPort* displaySettings;
    DeviceDriverPort* deviceDriver;
    RegisterWindowPort* registerWindow;
    ClockPort* clock;
};

// The ports of the backend this build uses (the simulated machine on Linux,
// the real system on Windows). Never null.
Ports& ports();

} // namespace kt::platform
