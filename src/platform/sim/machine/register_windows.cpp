/*
 * Keeps a fixed table of slots, each holding a mapped machine and a generation number, and turns
 * slot numbers into window addresses and back. Mapping and unmapping raise the generation, so a
 * thread's lease that remembers the number from resolve can tell with one atomic load, without the
 * mutex, that its window has changed.
 */
#include "platform/sim/machine/register_windows.h"

#include <vector>

namespace kt::sim {

// Takes the lowest free slot; slot 2 gives 0x40000000 + 2 * 0x100000 = 0x40200000.
uint32_t RegisterWindows::map(std::shared_ptr<SimMachine> machine) {
    std::lock_guard guard(mutex_);
    for (uint32_t slot = 0; slot < kWindowSlots; ++slot)
        if (!slots_[slot].machine) {
            slots_[slot].machine = std::move(machine);
            slots_[slot].generation.fetch_add(1, std::memory_order_release);
            return kWindowBase + slot * kWindowStride;
        }
    return 0;
}

bool RegisterWindows::unmap(uint32_t window) {
    const int slot = slotOf(window);
    std::lock_guard guard(mutex_);
    if (slot < 0 || !slots_[slot].machine)
        return false;
    slots_[slot].machine.reset();
    // Pairs with the acquire load in DeviceLease::resolve. A lease holds its own reference, so the
    // machine can outlive its slot.
    slots_[slot].generation.fetch_add(1, std::memory_order_release);
    return true;
}

std::shared_ptr<SimMachine> RegisterWindows::resolve(uint32_t window, uint64_t& generation,
                                                     const std::atomic<uint64_t>*& generationWord) {
    const int slot = slotOf(window);
    if (slot < 0)
        return nullptr;
    // Machine and generation are read under one lock so that they belong together.
    std::lock_guard guard(mutex_);
    generation = slots_[slot].generation.load(std::memory_order_relaxed);
    generationWord = &slots_[slot].generation;
    return slots_[slot].machine;
}

// Takes no lock: another thread of the parent may have held the mutex at the fork, and in the
// child nobody would release it.
void RegisterWindows::forgetAll() {
    for (Slot& slot : slots_) {
        if (slot.machine)
            keepInherited(std::move(slot.machine));
        slot.generation.fetch_add(1, std::memory_order_relaxed);
    }
}

int RegisterWindows::slotOf(uint32_t window) {
    // The lower bound comes first because the unsigned subtraction would wrap. 0x40200004 is
    // refused as misaligned, and 0x50000000 gives slot 256, one past the last.
    if (window < kWindowBase || (window - kWindowBase) % kWindowStride != 0)
        return -1;
    const uint32_t slot = (window - kWindowBase) / kWindowStride;
    return slot < kWindowSlots ? int(slot) : -1;
}

RegisterWindows& registerWindows() {
    static auto* windows = new RegisterWindows;
    return *windows;
}

void keepInherited(std::shared_ptr<SimMachine> machine) {
    static auto* inherited = new std::vector<std::shared_ptr<SimMachine>>; // never released
    inherited->push_back(std::move(machine));
}

} // namespace kt::sim
