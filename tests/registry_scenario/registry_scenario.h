// One scenario of registry steps, written once against the registry port and
// run against every backend: the simulated machine on Linux, and the Win32
// backend as a Windows program. Each step prints one line (its name, the
// status and every output the call may have touched), so two runs compare
// line by line.
#pragma once

#include "seam/platform.h"

#include <string>

namespace kt::test {

struct RegistryScenarioOptions {
    // Steps that crash the real system (null out-pointers) print a line
    // saying so instead of running.
    bool skipStepsThatCrashTheSystem = false;
};

// Runs every step below HKEY_LOCAL_MACHINE\Software\KtRegistryScenario, which
// must not exist yet, and returns the lines.
std::string runRegistryScenario(kt::platform::RegistryPort& registry,
                                const RegistryScenarioOptions& options);

} // namespace kt::test
