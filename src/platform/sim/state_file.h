// Mapping the driver state file, creating or rebuilding it when needed, and
// the lock every access takes.
#pragma once

#include "platform/sim/driver_state.h"
#include "platform/sim/machine.h"

#include <memory>
#include <string>

namespace kt::sim {

class StateFile {
public:
    // Maps <home>/driver.state; the caller holds the HomeLock. A missing,
    // stale or foreign file is rebuilt from `machine` (in a temporary file
    // renamed into place, so no process ever maps a half-made state). Null on
    // failure, with `error` set.
    static std::unique_ptr<StateFile> open(const std::string& home, const Machine& machine,
                                           std::string& error);
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    SharedState& shared() { return *state_; }

private:
    explicit StateFile(SharedState* state) : state_(state) {}
    SharedState* state_;
};

// Holds the state's process-shared lock. A holder that died leaves the lock
// to the next taker, which marks it consistent and goes on.
class StateLock {
public:
    explicit StateLock(SharedState& state);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    pthread_mutex_t* mutex_;
    bool held_ = false;
};

// Puts every device slot back to its power-on values (call with the lock
// held): a board's timing is that of its description's current desktop mode.
// Ids and chip counts come from the description, not from here.
void resetDevices(SharedState& state, const Machine& machine);

// Copies the machine's trace and fault switches into the live switches.
void applySwitches(Switches& switches, const Machine& machine);

// The switches as fault specs, in slot order.
std::vector<FaultSpec> faultsOf(const Switches& switches);

} // namespace kt::sim
