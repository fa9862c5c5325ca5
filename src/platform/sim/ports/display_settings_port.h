#pragma once

#include "seam/platform.h"

namespace kt::sim {

// The display-settings port of the simulated machine.
platform::DisplaySettingsPort& simDisplaySettingsPort();

} // namespace kt::sim
