// The register windows mapped in this process. The device driver's map
// request hands out a window address per mapping, and every register access
// names its window; like a driver's mappings they belong to the process, and
// a child of fork() starts with none.
#pragma once

#include "platform/sim/machine/sim_machine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kt::sim {

// Window addresses: kWindowBase plus the slot times 1 MiB, never 0 and never
// all ones.
inline constexpr uint32_t kWindowBase = 0x40000000;
inline constexpr uint32_t kWindowStride = 0x100000;
inline constexpr uint32_t kWindowSlots = 256;

class RegisterWindows {
public:
    // The window address, or 0 when every slot is taken.
    uint32_t map(std::shared_ptr<SimMachine> machine);

    bool unmap(uint32_t window);

    // The machine mapped at `window`, the slot's generation and the word that
    // holds it (slots never move, so a lease may keep the word), or null.
    std::shared_ptr<SimMachine> resolve(uint32_t window, uint64_t& generation,
                                        const std::atomic<uint64_t>*& generationWord);

    // After fork() the child starts with no windows, as a new process does.
    void forgetAll();

private:
    struct Slot {
        std::atomic<uint64_t> generation{0}; // changes at every map and unmap of the slot
        std::shared_ptr<SimMachine> machine; // null when the slot is free
    };

    static int slotOf(uint32_t window);

    std::mutex mutex_;
    Slot slots_[kWindowSlots];
};

// The process's windows; never destroyed, so they outlive every thread's lease.
RegisterWindows& registerWindows();

// Keeps what a child of fork() inherited and must neither use nor release:
// the parent's machines (their registry connections belong to the parent).
void keepInherited(std::shared_ptr<SimMachine> machine);

} // namespace kt::sim
