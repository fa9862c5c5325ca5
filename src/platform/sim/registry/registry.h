// The registry the simulated machine uses.
#pragma once

#include "platform/sim/registry/sqlite_registry.h"
