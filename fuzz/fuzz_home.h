// A simulated machine of the harness's own: a temporary home that KTSIM_HOME
// names for the life of the fuzzing process, so no input reaches the home of
// the person running it.
#pragma once

#include <string>

namespace kt::fuzz {

// Makes the home on first use (a 720q board, the virtual clock so that the
// device's settle waits take no time, the trace off) and answers its path.
// Aborts when it cannot be made: nothing could be fuzzed.
const std::string& fuzzHome();

// Puts the machine, its driver state and "DriverVersion" back as fuzzHome
// made them, so that one input's changes do not steer the next (other
// registry values stay).
void resetFuzzHome();

} // namespace kt::fuzz
