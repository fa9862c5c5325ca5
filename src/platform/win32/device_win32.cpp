/*
 * Carries device-driver calls, register access and sleeping to Windows. A handle from openDevice
 * goes into deviceControl and finally closeDevice, while register access needs just a window
 * address and a byte offset.
 */
#include <windows.h>

#include "platform/win32/backend_win32.h"

namespace kt::platform::win32 {
namespace {

// The window address is a 32-bit word of the driver's answer; on the 32-bit
// target it is the address itself.
volatile uint32_t* registerAt(uint32_t window, uint32_t offset) {
    // The sum is formed as an integer, so offset counts bytes: window 0x1000 with offset 8 gives
    // 0x1008.
    return reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(window) + offset);
}

} // namespace

DeviceHandle Win32DeviceDriver::openDevice(const char* name) noexcept {
    // Share mode 0 asks for exclusive use, so a second open fails while this handle exists.
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, which is not null; callers test for
    // null.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool Win32DeviceDriver::deviceControl(DeviceHandle handle, uint32_t code, const void* in,
                                      uint32_t inSize, void* out, uint32_t outSize,
                                      uint32_t* returned) noexcept {
    // DeviceIoControl requires a place for the count when no OVERLAPPED is given, even if the
    // caller wants none.
    DWORD count = 0;
    const BOOL done = DeviceIoControl(static_cast<HANDLE>(handle), code, const_cast<void*>(in),
                                      inSize, out, outSize, &count, nullptr);
    if (returned)
        *returned = count;
    return done != FALSE;
}

bool Win32DeviceDriver::closeDevice(DeviceHandle handle) noexcept {
    return CloseHandle(static_cast<HANDLE>(handle)) != FALSE;
}

uint32_t Win32RegisterWindow::read32(uint32_t window, uint32_t offset) noexcept {
    return *registerAt(window, offset);
}

void Win32RegisterWindow::write32(uint32_t window, uint32_t offset, uint32_t value) noexcept {
    *registerAt(window, offset) = value;
}

void Win32Clock::sleep(uint32_t milliseconds) noexcept {
    Sleep(milliseconds);
}

} // namespace kt::platform::win32
