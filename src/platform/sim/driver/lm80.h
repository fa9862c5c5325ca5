// The board's two LM80 hardware monitors as register files, preloaded with a
// plausible power-on dump (in the manner of Linux's i2c-stub).
#pragma once

#include "platform/sim/driver/driver_state.h"

namespace kt::sim {

void preloadLm80(uint32_t (&registers)[kLm80Chips][kLm80Registers]);

} // namespace kt::sim
