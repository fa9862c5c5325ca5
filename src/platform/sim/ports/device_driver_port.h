// The video-processor device's ports on the simulated machine: its kernel
// driver (open, control requests, close), the register window its map
// request hands out, and the clock that times the device's sequences.
#pragma once

#include "seam/platform.h"

namespace kt::sim {

platform::DeviceDriverPort& simDeviceDriverPort();
platform::RegisterWindowPort& simRegisterWindowPort();
platform::ClockPort& simClockPort();

// The control codes the simulated driver answers.
namespace obxioctl {
inline constexpr uint32_t kMapRegisters = 0x80002000;
inline constexpr uint32_t kUnmapRegisters = 0x80002004;
inline constexpr uint32_t kReadConfig = 0x80002010;
} // namespace obxioctl

// The driver's device name, compared without regard to case.
inline constexpr const char* kObxDeviceName = "\\\\.\\KBOBX";

// A thread that makes register accesses keeps the device lock between them
// (a lease), so that a configuration load does not pay for the lock on every
// access. Every other call into the simulated machine, every wait and every
// control request gives the lease back first, and so does a thread that ends
// or forks; a lease is also given back after a bounded number of writes.
void releaseDeviceLease();

} // namespace kt::sim
