#include "platform/sim/ports/device_port.h"

#include "platform/sim/base/home.h"
#include "platform/sim/device/video_processor.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/ports/handle_table.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <strings.h>
#include <vector>

namespace kt::sim {
namespace {

// --- mapped windows --------------------------------------------------------------

// Window addresses handed out by the map request: kWindowBase plus the slot
// times 1 MiB, never 0 and never all ones.
constexpr uint32_t kWindowBase = 0x40000000;
constexpr uint32_t kWindowStride = 0x100000;
constexpr uint32_t kWindowSlots = 256;
// Register writes between two takings of the device lock.
constexpr uint32_t kLeaseWrites = 1024;

// What a child of fork() inherited and must neither use nor release: the
// parent's machines (their registry connections belong to the parent).
void keepInherited(std::shared_ptr<SimMachine> machine) {
    static auto* inherited = new std::vector<std::shared_ptr<SimMachine>>; // never released
    inherited->push_back(std::move(machine));
}

struct WindowSlot {
    std::atomic<uint64_t> generation{0}; // changes at every map and unmap of the slot
    std::shared_ptr<SimMachine> machine; // null when the slot is free
};

class WindowTable {
public:
    // The window address, or 0 when every slot is taken.
    uint32_t map(std::shared_ptr<SimMachine> machine) {
        std::lock_guard guard(mutex_);
        for (uint32_t slot = 0; slot < kWindowSlots; ++slot)
            if (!slots_[slot].machine) {
                slots_[slot].machine = std::move(machine);
                slots_[slot].generation.fetch_add(1, std::memory_order_release);
                return kWindowBase + slot * kWindowStride;
            }
        return 0;
    }

    bool unmap(uint32_t window) {
        const int slot = slotOf(window);
        std::lock_guard guard(mutex_);
        if (slot < 0 || !slots_[slot].machine)
            return false;
        slots_[slot].machine.reset();
        slots_[slot].generation.fetch_add(1, std::memory_order_release);
        return true;
    }

    // The machine mapped at `window`, the slot's generation and the word that
    // holds it (slots never move, so a lease may keep the word), or null.
    std::shared_ptr<SimMachine> resolve(uint32_t window, uint64_t& generation,
                                        const std::atomic<uint64_t>*& generationWord) {
        const int slot = slotOf(window);
        if (slot < 0)
            return nullptr;
        std::lock_guard guard(mutex_);
        generation = slots_[slot].generation.load(std::memory_order_relaxed);
        generationWord = &slots_[slot].generation;
        return slots_[slot].machine;
    }

    // After fork() the child starts with no windows, as a new process does.
    void forgetAll() {
        for (WindowSlot& slot : slots_) {
            if (slot.machine)
                keepInherited(std::move(slot.machine));
            slot.generation.fetch_add(1, std::memory_order_relaxed);
        }
    }

private:
    static int slotOf(uint32_t window) {
        if (window < kWindowBase || (window - kWindowBase) % kWindowStride != 0)
            return -1;
        const uint32_t slot = (window - kWindowBase) / kWindowStride;
        return slot < kWindowSlots ? int(slot) : -1;
    }

    std::mutex mutex_;
    WindowSlot slots_[kWindowSlots];
};

WindowTable& windows() {
    static auto* table = new WindowTable; // outlives every thread's lease
    return *table;
}

// --- the calling thread's lease on a window --------------------------------------

class Lease {
public:
    ~Lease() { release(); }

    // The device behind `window`, resolved for this thread; null when the
    // window is not mapped.
    SharedDevice* resolve(uint32_t window) {
        // The hot path of every register access: the same window, still mapped.
        if (machine_ && window == window_ &&
            generationWord_->load(std::memory_order_acquire) == generation_)
            return device_;
        return resolveAgain(window);
    }

    // The slow path, kept out of line so the hot path stays small.
    [[gnu::noinline]] SharedDevice* resolveAgain(uint32_t window) {
        release();
        std::shared_ptr<SimMachine> machine =
            windows().resolve(window, generation_, generationWord_);
        DeviceStateFile* file = machine ? machine->deviceState() : nullptr;
        if (file == nullptr)
            return nullptr;
        machine_ = std::move(machine);
        device_ = &file->shared();
        writable_ = file->writable();
        window_ = window;
        return device_;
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

    [[gnu::noinline]] bool renewLock() {
        if (locked_)
            unlockDevice(*device_);
        locked_ = lockDevice(*device_);
        writesLeft_ = kLeaseWrites - 1;
        return locked_;
    }

    void release() {
        if (locked_)
            unlockDevice(*device_);
        locked_ = false;
        machine_.reset();
        device_ = nullptr;
        window_ = 0;
    }

    // In a child after fork(): the lock belongs to the parent's thread.
    void forget() {
        locked_ = false;
        if (machine_)
            keepInherited(std::move(machine_));
        machine_.reset();
        device_ = nullptr;
        window_ = 0;
    }

    SimMachine& machine() { return *machine_; }

private:
    std::shared_ptr<SimMachine> machine_;
    SharedDevice* device_ = nullptr;
    uint32_t window_ = 0;
    uint64_t generation_ = 0;
    const std::atomic<uint64_t>* generationWord_ = nullptr;
    bool writable_ = false;
    bool locked_ = false;
    uint32_t writesLeft_ = 0;
};

thread_local Lease tLease;

void installForkHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { tLease.release(); }, nullptr,
                       [] {
                           tLease.forget();
                           windows().forgetAll();
                       });
    });
}

bool tracing(const SharedDevice& device) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(device.switches.trace))
               .load(std::memory_order_relaxed) != 0;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

[[gnu::cold, gnu::noinline]] void reportStray(uint32_t window, uint32_t offset, const char* what) {
    reportProblem("register access at window " + hex(window) + " offset " + hex(offset) + ": " +
                  what);
}

// --- the kernel driver -------------------------------------------------------------

struct DriverHandle {
    std::shared_ptr<SimMachine> machine;
};

constexpr uint8_t kDriverHandleTag = 0xD7;

uint32_t wordIn(const void* bytes, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(bytes) + 4 * index, 4);
    return word;
}

void wordOut(void* bytes, size_t index, uint32_t word) {
    std::memcpy(static_cast<uint8_t*>(bytes) + 4 * index, &word, 4);
}

DeviceSwitches switchesOf(SharedDevice& device) {
    DeviceSwitches copy;
    std::memcpy(&copy, &device.switches, sizeof copy);
    return copy;
}

class SimDeviceDriverPort final : public platform::DeviceDriverPort {
public:
    platform::DeviceHandle openDevice(const char* name) override {
        installForkHandlers();
        std::shared_ptr<SimMachine> machine = currentMachine();
        DeviceStateFile* state = machine->deviceState();
        const bool ok = name != nullptr && strcasecmp(name, kObxDeviceName) == 0 &&
                        state != nullptr && switchesOf(state->shared()).absent == 0;
        if (traceOn(*machine))
            machine->traceLog().deviceOpen(name != nullptr ? name : "", ok);
        if (!ok)
            return nullptr;
        return handles_.add(std::make_shared<DriverHandle>(DriverHandle{std::move(machine)}));
    }

    bool deviceControl(platform::DeviceHandle handle, uint32_t code, const void* in,
                       uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned) override {
        releaseDeviceLease();
        if (returned)
            *returned = 0;
        const std::shared_ptr<DriverHandle> entry = handles_.find(handle);
        if (!entry)
            return false;
        SimMachine& machine = *entry->machine;
        DeviceStateFile* state = machine.deviceState();
        if (state == nullptr)
            return false;
        const uint32_t answered = request(*entry, state->shared(), code, in, inSize, out, outSize);
        const bool ok = answered != kFailed;
        if (ok && returned)
            *returned = answered;
        if (tracing(state->shared()))
            machine.traceLog().deviceControl(code, in, inSize, out, ok ? outSize : 0, ok);
        return ok;
    }

    bool closeDevice(platform::DeviceHandle handle) override {
        releaseDeviceLease();
        const std::shared_ptr<DriverHandle> entry = handles_.remove(handle);
        if (entry && traceOn(*entry->machine))
            entry->machine->traceLog().deviceClose(true);
        return entry != nullptr;
    }

private:
    static constexpr uint32_t kFailed = ~0u;

    static bool traceOn(SimMachine& machine) {
        DeviceStateFile* state = machine.deviceState();
        return state != nullptr ? tracing(state->shared()) : machine.switches().trace != 0;
    }

    // The bytes answered, or kFailed.
    static uint32_t request(DriverHandle& entry, SharedDevice& device, uint32_t code,
                            const void* in, uint32_t inSize, void* out, uint32_t outSize) {
        const DeviceSwitches switches = switchesOf(device);
        switch (code) {
        case obxioctl::kMapRegisters: {
            if (out == nullptr || outSize < 8 || switches.mapFails != 0)
                return kFailed;
            const uint32_t window = windows().map(entry.machine);
            if (window == 0)
                return kFailed;
            wordOut(out, 0, window);
            wordOut(out, 1, obxreg::kWindowBytes);
            return 8;
        }
        case obxioctl::kUnmapRegisters:
            if (in == nullptr || inSize < 4 || switches.unmapFails != 0 ||
                !windows().unmap(wordIn(in, 0)))
                return kFailed;
            if (out != nullptr && outSize >= 4)
                wordOut(out, 0, 0);
            return out != nullptr && outSize >= 4 ? 4 : 0;
        case obxioctl::kReadConfig: {
            uint32_t word = 0;
            const auto& description = entry.machine->machine().videoProcessor;
            if (in == nullptr || inSize < 12 || out == nullptr || outSize < 4 || !description ||
                !obx::readPciConfig(*description, wordIn(in, 0), wordIn(in, 1), wordIn(in, 2),
                                    word))
                return kFailed;
            wordOut(out, 0, word);
            return 4;
        }
        default:
            return kFailed;
        }
    }

    HandleTable<DriverHandle> handles_{kDriverHandleTag};
};

// --- the register window -----------------------------------------------------------

class SimRegisterWindowPort final : public platform::RegisterWindowPort {
public:
    uint32_t read32(uint32_t window, uint32_t offset) override {
        SharedDevice* device = tLease.resolve(window);
        if (device == nullptr) {
            reportStray(window, offset, "no window is mapped there");
            return 0xFFFFFFFF;
        }
        bool known = true;
        const uint32_t value = obx::readRegister(*device, offset, known);
        if (!known)
            reportStray(window, offset, "no register answers there");
        if (tracing(*device))
            tLease.machine().traceLog().registerAccess(false, window, offset, value);
        return value;
    }

    void write32(uint32_t window, uint32_t offset, uint32_t value) override {
        SharedDevice* device = tLease.resolve(window);
        if (device == nullptr)
            return reportStray(window, offset, "no window is mapped there");
        if (!tLease.lockForWrite())
            return reportStray(window, offset,
                               "the device state cannot be written or locked; write dropped");
        if (!obx::writeRegister(*device, offset, value))
            reportStray(window, offset, "no register answers there");
        if (tracing(*device))
            tLease.machine().traceLog().registerAccess(true, window, offset, value);
    }
};

// --- the clock ---------------------------------------------------------------------

void sleepReally(uint32_t milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

class SimClockPort final : public platform::ClockPort {
public:
    void sleep(uint32_t milliseconds) override {
        releaseDeviceLease();
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const bool isVirtual = machine->machine().clock == ClockKind::Virtual;
        DeviceStateFile* state = machine->deviceState();
        if (isVirtual && state != nullptr && state->writable()) {
            VirtualClock& clock = state->shared().virtualClock;
            std::atomic_ref<uint64_t>(clock.sleeps).fetch_add(1, std::memory_order_relaxed);
            std::atomic_ref<uint64_t>(clock.milliseconds)
                .fetch_add(milliseconds, std::memory_order_relaxed);
        }
        if (state != nullptr ? tracing(state->shared()) : machine->switches().trace != 0)
            machine->traceLog().sleep(milliseconds, isVirtual);
        if (!isVirtual)
            sleepReally(milliseconds);
    }
};

} // namespace

void releaseDeviceLease() {
    tLease.release();
}

platform::DeviceDriverPort& simDeviceDriverPort() {
    static SimDeviceDriverPort port;
    return port;
}

platform::RegisterWindowPort& simRegisterWindowPort() {
    static SimRegisterWindowPort port;
    return port;
}

platform::ClockPort& simClockPort() {
    static SimClockPort port;
    return port;
}

} // namespace kt::sim
