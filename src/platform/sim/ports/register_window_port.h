// The register window the device driver's map request hands out: 32-bit reads
// and writes of the simulated video-processor device's registers, made under
// the calling thread's lease on the device (machine/device_lease.h).
#pragma once

#include "seam/platform.h"

namespace kt::sim {

platform::RegisterWindowPort& simRegisterWindowPort();

} // namespace kt::sim
