// The video-processor device's kernel driver on the simulated machine: open,
// control requests (map and unmap the register window, read the PCI
// configuration space) and close.
#pragma once

#include "seam/platform.h"

namespace kt::sim {

platform::DeviceDriverPort& simDeviceDriverPort();

// The control codes the simulated driver answers.
namespace obxioctl {
inline constexpr uint32_t kMapRegisters = 0x80002000;
inline constexpr uint32_t kUnmapRegisters = 0x80002004;
inline constexpr uint32_t kReadConfig = 0x80002010;
} // namespace obxioctl

// The driver's device name, compared without regard to case.
inline constexpr const char* kObxDeviceName = "\\\\.\\KBOBX";

} // namespace kt::sim
