// The registry port of the simulated machine: the current home's registry,
// with key handles that keep their machine open and are checked on use.
#pragma once

#include "seam/platform.h"

namespace kt::sim {

platform::RegistryPort& simRegistryPort();

} // namespace kt::sim
