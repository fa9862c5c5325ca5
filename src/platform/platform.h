// The platform seam: every operating-system call that the library makes goes
// through one of the ports below. The win32 backend maps each operation 1:1
// onto the Win32 call named beside it; the sim backend answers from the
// simulated machine. The library never includes a platform header.
#pragma once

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
    virtual bool enumDisplayDevice(uint32_t index, DisplayDevice& device) = 0;
    // CreateDCA("DISPLAY", deviceName, NULL, NULL): null on failure.
    virtual DeviceContext createDC(const char* deviceName) = 0;
    // DeleteDC; a null context is ignored.
    virtual void deleteDC(DeviceContext dc) = 0;
    // ExtEscape(dc, code, inSize, in, outSize, out): the driver's raw answer.
    virtual int32_t extEscape(DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                              int32_t outSize, void* out) = 0;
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

constexpr uint32_t kKeyRead = 0x20019;  // KEY_READ
constexpr uint32_t kKeyWrite = 0x20006; // KEY_WRITE
} // namespace reg

class RegistryPort {
public:
    virtual ~RegistryPort() = default;
    // RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key).
    virtual int32_t openKey(const char* path, uint32_t access, RegistryKey* key) = 0;
    // RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, 0, access, NULL, &key,
    // NULL): opens the key, creating it and its missing parents.
    virtual int32_t createKey(const char* path, uint32_t access, RegistryKey* key) = 0;
    // RegQueryValueExA(key, name, NULL, type, data, size). With data null only
    // the size is reported; a buffer smaller than the value gives kMoreData
    // and the size needed. type may be null.
    virtual int32_t queryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                               uint32_t* size) = 0;
    // RegSetValueExA(key, name, 0, type, data, size).
    virtual int32_t setValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                             uint32_t size) = 0;
    // RegCloseKey.
    virtual int32_t closeKey(RegistryKey key) = 0;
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
    virtual DeviceHandle openDevice(const char* name) = 0;
    // DeviceIoControl(handle, code, in, inSize, out, outSize, &returned, NULL),
    // without overlapped I/O: true when the request succeeded. `returned` may
    // be null when the caller does not look at the count.
    virtual bool deviceControl(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize,
                               void* out, uint32_t outSize, uint32_t* returned) = 0;
    // CloseHandle.
    virtual bool closeDevice(DeviceHandle handle) = 0;
};

// ---------------------------------------------------------------------------
// register window: the device memory that the driver's map request made
// visible at `window`, word 0 of its answer
// ---------------------------------------------------------------------------

class RegisterWindowPort {
public:
    virtual ~RegisterWindowPort() = default;
    // One aligned 32-bit load at window + offset, never merged or left out.
    virtual uint32_t read32(uint32_t window, uint32_t offset) = 0;
    // One aligned 32-bit store at window + offset, never merged or left out.
    virtual void write32(uint32_t window, uint32_t offset, uint32_t value) = 0;
};

// ---------------------------------------------------------------------------
// clock (Sleep)
// ---------------------------------------------------------------------------

class ClockPort {
public:
    virtual ~ClockPort() = default;
    // Sleep(milliseconds): waits at least that long.
    virtual void sleep(uint32_t milliseconds) = 0;
};

// ---------------------------------------------------------------------------
// The ports of the running platform
// ---------------------------------------------------------------------------

struct Ports {
    DisplayPort* display;
    RegistryPort* registry;
    DeviceDriverPort* deviceDriver;
    RegisterWindowPort* registerWindow;
    ClockPort* clock;
    // Later: display settings, session, shell.
};

// The ports of the backend this build uses (the simulated machine on Linux,
// the real system on Windows). Never null.
Ports& ports();

} // namespace kt::platform
