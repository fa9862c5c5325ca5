/*
 * Finds display devices, opens device contexts for them by name and sends driver escapes through
 * the ANSI GDI calls. A caller counts the index up from 0 until enumDisplayDevice answers false,
 * and can pass a device name found that way to createDC. A context from createDC is the caller's
 * to give back to deleteDC.
 */
#include <windows.h>

#include "platform/win32/backend_win32.h"

#include <cstring>

namespace kt::platform::win32 {
namespace {

// Our record keeps the system's field sizes, so names are cut the same way.
static_assert(sizeof(DISPLAY_DEVICEA::DeviceName) == sizeof(DisplayDevice::deviceName));
static_assert(sizeof(DISPLAY_DEVICEA::DeviceString) == sizeof(DisplayDevice::deviceString));

HDC toHdc(DeviceContext dc) {
    return static_cast<HDC>(dc);
}

} // namespace

bool Win32Display::enumDisplayDevice(uint32_t index, DisplayDevice& device) noexcept {
    DISPLAY_DEVICEA record{};
    record.cb = sizeof record;
    if (!EnumDisplayDevicesA(nullptr, index, &record, 0))
        return false;
    // The whole array is copied, terminating zero included. A failed query has already returned,
    // so it leaves the caller's record untouched.
    std::memcpy(device.deviceName, record.DeviceName, sizeof device.deviceName);
    std::memcpy(device.deviceString, record.DeviceString, sizeof device.deviceString);
    return true;
}

DeviceContext Win32Display::createDC(const char* deviceName) noexcept {
    return CreateDCA("DISPLAY", deviceName, nullptr, nullptr);
}

void Win32Display::deleteDC(DeviceContext dc) noexcept {
    if (dc)
        DeleteDC(toHdc(dc));
}

int32_t Win32Display::extEscape(DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                                int32_t outSize, void* out) noexcept {
    return ExtEscape(toHdc(dc), code, inSize, static_cast<LPCSTR>(in), outSize,
                     static_cast<LPSTR>(out));
}

} // namespace kt::platform::win32
