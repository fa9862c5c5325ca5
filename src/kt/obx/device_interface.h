// The device's kernel-driver interface and register window: the device name,
// the control codes, the register map, and the operations that open, map,
// unmap and scan the device. Every device sequence is timed by obxSleep.
#pragma once

#include "kt/obx.h"
#include "seam/guarded.h"
#include "seam/platform.h"

#include <cstdint>

namespace kt::obx {

inline constexpr char kDeviceName[] = "\\\\.\\KBOBX";

// Control codes in the system's layout: device type, access, function, method.
constexpr uint32_t controlCode(uint32_t deviceType, uint32_t function) {
    constexpr uint32_t kMethodBuffered = 0, kFileAnyAccess = 0;
    return (deviceType << 16) | (kFileAnyAccess << 14) | (function << 2) | kMethodBuffered;
}
inline constexpr uint32_t kDeviceType = 0x8000;
inline constexpr uint32_t OBX_IOCTL_MAP_REGISTERS = controlCode(kDeviceType, 0x800);
inline constexpr uint32_t OBX_IOCTL_UNMAP_REGISTERS = controlCode(kDeviceType, 0x801);
inline constexpr uint32_t OBX_IOCTL_READ_CONFIG = controlCode(kDeviceType, 0x804);
static_assert(OBX_IOCTL_MAP_REGISTERS == 0x80002000 && OBX_IOCTL_UNMAP_REGISTERS == 0x80002004 &&
              OBX_IOCTL_READ_CONFIG == 0x80002010);

// The first configuration word of the device: device 0x0210, vendor 0x1172.
inline constexpr uint32_t kIdentificationWord = 0x02101172;
// The presence scan's range: buses 0 to 15, devices 0 to 30.
inline constexpr uint32_t kScanBuses = 16;
inline constexpr uint32_t kScanDevices = 31;

// Register offsets in the window.
inline constexpr uint32_t OBX_REG_RESET = 0x00008;
inline constexpr uint32_t OBX_REG_CONFIG_PORT = 0x00038;
inline constexpr uint32_t OBX_REG_SERIAL = 0x00060;
inline constexpr uint32_t OBX_REG_CONTROL = 0x80000;
inline constexpr uint32_t OBX_REG_H_ACTIVE = 0x84000;
inline constexpr uint32_t OBX_REG_H_SYNC = 0x88000;
inline constexpr uint32_t OBX_REG_H_PORCHES = 0x8C000;
inline constexpr uint32_t OBX_REG_V_ACTIVE = 0x90000;
inline constexpr uint32_t OBX_REG_V_SYNC = 0x94000;
inline constexpr uint32_t OBX_REG_V_PORCHES = 0x98000;
inline constexpr uint32_t OBX_REG_SHUTTER_PHASE = 0x9C000;
inline constexpr uint32_t OBX_REG_CLOCK_INDEX_LOW = 0xB4020;
inline constexpr uint32_t OBX_REG_CLOCK_INDEX_HIGH = 0xB4028;
inline constexpr uint32_t OBX_REG_CLOCK_DATA = 0xB4030;
inline constexpr uint32_t OBX_REG_STROBE = 0xB8000;

// What obxMapRegisters answers when the window cannot be mapped.
inline constexpr uint32_t kMapFailed = 0xFFFFFFFF;

// Opens the device, asks for the window, closes the handle: the window
// address, or kMapFailed.
uint32_t obxMapRegisters();
// Opens the device, asks it to unmap `window`, closes the handle. A failing
// open or request is not reported.
void obxUnmapRegisters(uint32_t window);
// 0 when the device answers on the PCI bus, else OBX_ERROR_DEVICE_NOT_PRESENT.
int obxFindDevice();
// One configuration read on an open handle: 1 when it succeeded, else 0.
int obxReadConfigWord(platform::DeviceHandle handle, uint32_t bus, uint32_t device,
                      uint32_t function, uint32_t offset, uint32_t* word);
void obxSleep(uint32_t milliseconds);

// Single 32-bit accesses to the mapped window.
uint32_t obxReadRegister(uint32_t window, uint32_t offset);
void obxWriteRegister(uint32_t window, uint32_t offset, uint32_t value);

// No exception crosses the C ABI: every exported function runs its body
// under the seam's guard.
using platform::guarded;

} // namespace kt::obx
