// The ports of the real system: every operation forwards to the Win32 call
// named beside it in platform.h, with the same arguments, and hands back the
// system's answer unchanged.
#pragma once

#include "seam/platform.h"

namespace kt::platform::win32 {

// Like the other ports here, this class declares no data members, so nothing is remembered between
// calls: a handle belongs to the caller, who must pass it to the matching close or delete. All
// methods are noexcept, so failure shows up in the return value.
class Win32Display final : public DisplayPort {
public:
    bool enumDisplayDevice(uint32_t index, DisplayDevice& device) noexcept override;
    DeviceContext createDC(const char* deviceName) noexcept override;
    void deleteDC(DeviceContext dc) noexcept override;
    int32_t extEscape(DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, void* out) noexcept override;
};

// Results are Win32 error codes, where 0 means success; the registry calls do not report through
// the last-error value.
class Win32Registry final : public RegistryPort {
public:
    int32_t openKey(const char* path, uint32_t access, RegistryKey* key) noexcept override;
    int32_t createKey(const char* path, uint32_t access, RegistryKey* key) noexcept override;
    // size works both ways: the caller puts in the buffer's capacity and gets back the length of
    // the data.
    int32_t queryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                       uint32_t* size) noexcept override;
    int32_t setValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                     uint32_t size) noexcept override;
    int32_t closeKey(RegistryKey key) noexcept override;
};

class Win32DisplaySettings final : public DisplaySettingsPort {
public:
    // mode is input as well as output: its size and driverExtra must be set before the call.
    bool enumDisplaySettings(const char* deviceName, uint32_t modeNumber, DisplayModeRecord& mode,
                             uint32_t flags) noexcept override;
    int32_t changeDisplaySettings(const char* deviceName, const DisplayModeRecord& mode,
                                  uint32_t flags) noexcept override;
    // The value is kept per thread, so ask on the thread whose call failed, before it makes
    // another system call.
    uint32_t lastError() noexcept override;
};

// The window station is a property of the process, the desktop one of the calling thread; changing
// the station therefore affects every thread.
class Win32Session final : public SessionPort {
public:
    WindowStation processWindowStation() noexcept override;
    Desktop threadDesktop() noexcept override;
    WindowStation openWindowStation(const char* name, bool inherit,
                                    uint32_t access) noexcept override;
    bool setProcessWindowStation(WindowStation station) noexcept override;
    bool closeWindowStation(WindowStation station) noexcept override;
    Desktop openInputDesktop(uint32_t flags, bool inherit, uint32_t access) noexcept override;
    bool setThreadDesktop(Desktop desktop) noexcept override;
    bool closeDesktop(Desktop desktop) noexcept override;
};

class Win32Shell final : public ShellPort {
public:
    // No capacity is passed, so path must have room for the longest path the system may write.
    int32_t folderPath(int32_t folder, uint32_t flags, char* path) noexcept override;
    bool runProgram(const char* path) noexcept override;
};

class Win32DeviceDriver final : public DeviceDriverPort {
public:
    // Null means the device could not be opened.
    DeviceHandle openDevice(const char* name) noexcept override;
    // returned may be null when the caller does not need the byte count.
    bool deviceControl(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize,
                       void* out, uint32_t outSize, uint32_t* returned) noexcept override;
    bool closeDevice(DeviceHandle handle) noexcept override;
};

// The window is device memory: each access is one volatile aligned 32-bit
// load or store, so the compiler neither merges, reorders nor drops it.
class Win32RegisterWindow final : public RegisterWindowPort {
public:
    uint32_t read32(uint32_t window, uint32_t offset) noexcept override;
    void write32(uint32_t window, uint32_t offset, uint32_t value) noexcept override;
};

class Win32Clock final : public ClockPort {
public:
    // Blocks the calling thread for at least about this long, subject to the system's timer
    // resolution.
    void sleep(uint32_t milliseconds) noexcept override;
};

} // namespace kt::platform::win32
