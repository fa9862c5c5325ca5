// The machine of the home the environment names right now. Tests switch
// KTSIM_HOME between cases, tools edit machine.json beside running programs:
// each lookup compares the home with the cached one and re-opens the machine
// when machine.json changed. The sim's own writers of machine.json bump a
// generation word in the home's lock file, read from its mapping with no system
// call; an edit by hand is noticed by the file's identity, compared at most
// every quarter of a second.
#pragma once

#include "platform/sim/base/status.h"
#include "platform/sim/description/registry_seed.h"
#include "platform/sim/machine/sim_machine.h"

#include <memory>

namespace kt::sim {

// Never null. A home without machine.json is created with the default
// machine first. A machine.json that cannot be used is reported once on
// standard error; the machine then has no devices.
std::shared_ptr<SimMachine> currentMachine();

// Creates the home with the default machine unless it has a machine.json.
Status ensureHome(const std::string& home);

// Writes machine.json and seeds each device's "DriverVersion" and its
// driver's keys (registry_seed.h) into the registry. Used for new homes and
// by `ktsim init`.
Status createMachine(const std::string& home, const Machine& machine,
                     RegistryShape shape = RegistryShape::Standard);

} // namespace kt::sim
