// The video-processor device's switches as the device ports read them: without
// the device lock, since ktsim may change them from another process at any time.
#pragma once

#include "platform/sim/device/device_state.h"

#include <atomic>
#include <cstring>

namespace kt::sim {

inline bool tracing(const SharedDevice& device) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(device.switches.trace))
               .load(std::memory_order_relaxed) != 0;
}

inline DeviceSwitches switchesOf(const SharedDevice& device) {
    DeviceSwitches copy;
    std::memcpy(&copy, &device.switches, sizeof copy);
    return copy;
}

} // namespace kt::sim
