// The display port of the simulated machine: the display devices of
// machine.json, device contexts on them, and their driver's escapes.
#pragma once

#include "seam/platform.h"

namespace kt::sim {

platform::DisplayPort& simDisplayPort();

} // namespace kt::sim
