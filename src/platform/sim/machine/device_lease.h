// A thread that makes register accesses keeps the device lock between them
// (a lease), so that a configuration load does not pay for the lock on every
// access. Every other call into the simulated machine, every wait and every
// control request gives the lease back first, and so does a thread that ends
// or forks; a lease is also given back after a bounded number of writes.
#pragma once

#include "platform/sim/machine/sim_machine.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kt::sim {

class DeviceLease {
public:
    ~DeviceLease() { release(); }

    // The device behind `window`, resolved for this thread; null when the
    // window is not mapped.
    SharedDevice* resolve(uint32_t window) {
        // The hot path of every register access: the same window, still mapped.
        if (machine_ && window == window_ &&
            generationWord_->load(std::memory_order_acquire) == generation_)
            return device_;
        return resolveAgain(window);
    }

    // Holds the device lock for a write; false when it cannot be had.
    bool lockForWrite() {
        if (!writable_)
            return false;
        if (locked_ && writesLeft_ > 0) {
            --writesLeft_;
            return true;
        }
        return renewLock();
    }

    void release();

    // In a child after fork(): the lock belongs to the parent's thread.
    void forget();

    SimMachine& machine() { return *machine_; }

private:
    // The slow paths, kept out of line so the hot paths stay small.
    [[gnu::noinline]] SharedDevice* resolveAgain(uint32_t window);
    [[gnu::noinline]] bool renewLock();

    std::shared_ptr<SimMachine> machine_;
    SharedDevice* device_ = nullptr;
    uint32_t window_ = 0;
    uint64_t generation_ = 0;
    const std::atomic<uint64_t>* generationWord_ = nullptr;
    bool writable_ = false;
    bool locked_ = false;
    uint32_t writesLeft_ = 0;
};

// The calling thread's lease.
DeviceLease& threadDeviceLease();

// Gives the calling thread's lease back.
void releaseDeviceLease();

// Makes fork() give the lease back in the parent and forget it, with every
// register window, in the child. Called before the first window is mapped.
void installDeviceLeaseForkHandlers();

} // namespace kt::sim
