// The clock that times the device's sequences: a real sleep, or on a machine
// with a virtual clock a count of the time asked for, kept in the device state.
#pragma once

#include "seam/platform.h"

namespace kt::sim {

platform::ClockPort& simClockPort();

} // namespace kt::sim
