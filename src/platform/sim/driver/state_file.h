// Mapping the driver state file, creating or rebuilding it when needed, and
// the lock every access takes.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kt::sim {

class StateFile {
public:
    // Maps <home>/driver.state; the caller holds the HomeLock. A missing file
    // is made from `machine` (in a temporary file renamed into place, so no
    // process ever maps a half-made state). A damaged, stale or foreign file
    // is kept beside the new one (keepDamaged) and `notice` says so. In a home
    // the process may only read, the file is mapped read-only. Null on
    // failure, with `error` set.
    static std::unique_ptr<StateFile> open(const std::string& home, const Machine& machine,
                                           std::string& error, std::string& notice);
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // False in a read-only home: the mapping must then not be written.
    bool writable() const { return writable_; }
    SharedState& shared() { return *state_; }

private:
    friend class StateLock;
    StateFile(int fd, SharedState* state, bool writable, uint64_t device, uint64_t inode)
        : fd_(fd), state_(state), writable_(writable), device_(device), inode_(inode) {}

    int fd_;
    SharedState* state_;
    bool writable_;
    uint64_t device_; // the file's identity, which its lock word names
    uint64_t inode_;
};

// Holds the state's lock: the lock word in the file's header (owner_lock.h),
// one atomic operation in the mapping when nobody else holds it. A holder
// that died is recovered by the next taker; a word that names another file
// (a copy) was cleared when the file was opened. In a read-only home, where
// nobody writes, it only waits until no running thread holds the word. When
// the lock cannot be taken, held() is false and the caller must not touch
// the state.
class StateLock {
public:
    explicit StateLock(StateFile& file);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    bool held() const { return held_; }

private:
    StateFile& file_;
    bool held_ = false;
};

// Puts every device slot back to its power-on values (call with the lock
// held): a board's timing is that of its description's current desktop mode.
// Ids and chip counts come from the description, not from here.
void resetDevices(SharedState& state, const Machine& machine);

// Why a device's state is one the driver could never have made (a count of
// records beyond the room it has for them), or empty when it could be. The
// driver trusts its counts, so a file failing this is treated as damaged and
// no tool may write such a value.
std::string implausibility(const DeviceState& device);

// Copies the machine's trace and fault switches into the live switches.
void applySwitches(Switches& switches, const Machine& machine);

// The switches as `machine` sets them.
Switches switchesOf(const Machine& machine);

// The switches as fault specs, in slot order.
std::vector<FaultSpec> faultsOf(const Switches& switches);

} // namespace kt::sim
