#include "platform/sim/machine/device_lease.h"

#include "platform/sim/machine/register_windows.h"

#include <mutex>
#include <pthread.h>

namespace kt::sim {
namespace {

// Register writes between two takings of the device lock.
constexpr uint32_t kLeaseWrites = 1024;

// Every register access reaches it; this file is built with the initial-exec
// TLS model (CMakeLists.txt), so that costs no call into the dynamic linker.
thread_local DeviceLease tLease;

} // namespace

SharedDevice* DeviceLease::resolveAgain(uint32_t window) {
    release();
    std::shared_ptr<SimMachine> machine =
        registerWindows().resolve(window, generation_, generationWord_);
    DeviceStateFile* file = machine ? machine->deviceState() : nullptr;
    if (file == nullptr)
        return nullptr;
    machine_ = std::move(machine);
    device_ = &file->shared();
    writable_ = file->writable();
    window_ = window;
    return device_;
}

bool DeviceLease::renewLock() {
    if (locked_)
        unlockDevice(*device_);
    locked_ = lockDevice(*device_);
    writesLeft_ = kLeaseWrites - 1;
    return locked_;
}

void DeviceLease::release() {
    if (locked_)
        unlockDevice(*device_);
    locked_ = false;
    machine_.reset();
    device_ = nullptr;
    window_ = 0;
}

void DeviceLease::forget() {
    locked_ = false;
    if (machine_)
        keepInherited(std::move(machine_));
    machine_.reset();
    device_ = nullptr;
    window_ = 0;
}

DeviceLease& threadDeviceLease() {
    return tLease;
}

void releaseDeviceLease() {
    tLease.release();
}

void installDeviceLeaseForkHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { tLease.release(); }, nullptr,
                       [] {
                           tLease.forget();
                           registerWindows().forgetAll();
                       });
    });
}

} // namespace kt::sim
