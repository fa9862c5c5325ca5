#include "platform/sim/sim_machine.h"

#include "platform/sim/atomic_file.h"
#include "platform/sim/current_machine.h"
#include "platform/sim/driver.h"
#include "platform/sim/escape_codes.h"
#include "platform/sim/home.h"

#include <ctime>

namespace kt::sim {
namespace {

struct Moment {
    int64_t unixSeconds;
    double seconds; // with the fraction
};

// clock_gettime answers from the vDSO: no system call on the escape path.
Moment now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return {int64_t(time.tv_sec), double(time.tv_sec) + double(time.tv_nsec) * 1e-9};
}

} // namespace

std::optional<Machine> loadMachineFile(const std::string& home, std::string& error) {
    const std::string path = homeFilePath(home, homefile::kMachine);
    std::string text;
    if (const Status read = readWholeFile(path, text); !read.ok()) {
        error = read.message();
        return std::nullopt;
    }
    std::optional<Machine> machine = parseMachine(text, error);
    if (!machine)
        error = path + ": " + error;
    return machine;
}

std::shared_ptr<SimMachine> SimMachine::open(const std::string& home) {
    std::shared_ptr<SimMachine> machine(new SimMachine());
    machine->home_ = home;
    machine->openDescriptionAndState();
    machine->openRegistry();
    machine->trace_ = std::make_unique<TraceLog>(homeFilePath(home, homefile::kTrace));
    return machine;
}

// Under the home lock, so the switches applied are those of the machine.json
// that is current: every writer of machine.json holds the same lock.
void SimMachine::openDescriptionAndState() {
    HomeLock lock(home_);
    if (!lock.held()) {
        problem_ = lock.error();
        return;
    }
    removeStaleTemporaries(home_);
    if (std::optional<Machine> loaded = loadMachineFile(home_, problem_))
        machine_ = std::move(*loaded);
    std::string error;
    state_ = StateFile::open(home_, machine_, error);
    if (!state_ && problem_.empty())
        problem_ = error;
    // machine.json is the record of the switches: whoever loads a changed
    // description brings the live switches in line with it.
    if (state_ && problem_.empty()) {
        StateLock stateLock(state_->shared());
        applySwitches(state_->shared().switches, machine_);
    }
}

void SimMachine::openRegistry() {
    registry_ = std::make_unique<SqliteRegistry>(homeFilePath(home_, homefile::kRegistry));
    // The callbacks run inside registry calls made through this machine, which
    // owns the registry, so `this` outlives them.
    registry_->setFaultSource([this] { return registryFaults(); });
    registry_->setTraceSink([this](const TraceEvent& event) { onRegistryWrite(event); });
}

DeviceStateFile* SimMachine::deviceState() {
    std::lock_guard guard(deviceMutex_);
    if (deviceOpened_ || !machine_.videoProcessor)
        return device_.get();
    deviceOpened_ = true;
    std::string error, notice;
    {
        // Making the file, and applying switches from the machine.json this
        // machine was read from, happen under the home lock like every change
        // of the home's files.
        HomeLock lock(home_);
        device_ = DeviceStateFile::open(home_, lock.held(), error, notice);
        if (device_ && device_->writable() && lock.held() && problem_.empty() &&
            lockDevice(device_->shared())) {
            applyDeviceSwitches(device_->shared().switches, machine_);
            unlockDevice(device_->shared());
        }
    }
    if (!notice.empty())
        reportProblemOnce(notice);
    if (!device_)
        reportProblemOnce(error);
    return device_.get();
}

Switches SimMachine::switches() {
    SharedState* state = shared();
    if (state == nullptr)
        return Switches{};
    StateLock lock(*state);
    return state->switches;
}

RegistryFaults SimMachine::registryFaults() {
    const Switches current = switches();
    return {current.registryUnreachable != 0, current.registryReadOnly != 0};
}

void SimMachine::onRegistryWrite(const TraceEvent& event) {
    if (switches().trace != 0)
        trace_->registryWrite(event);
}

int32_t SimMachine::escape(uint32_t index, int32_t code, int32_t inSize, const void* in,
                           int32_t outSize, void* out) {
    SharedState* state = shared();
    if (state == nullptr || index >= machine_.devices.size() || inSize < 0 || outSize < 0)
        return escapes::failureOf(code);
    const DeviceDescription& device = machine_.devices[index];
    int32_t result;
    bool tracing;
    {
        StateLock lock(*state);
        const Moment moment = now();
        const EscapeCall call{state->devices[index],
                              device,
                              state->switches,
                              home_,
                              moment.unixSeconds,
                              moment.seconds - double(state->header.poweredOnAt),
                              static_cast<const uint8_t*>(in),
                              uint32_t(inSize),
                              static_cast<uint8_t*>(out),
                              uint32_t(outSize)};
        result = driverEscape(code, call);
        tracing = state->switches.trace != 0;
    }
    if (tracing)
        trace_->escape(device.deviceName, code, inSize, in, outSize, out, result);
    return result;
}

} // namespace kt::sim
