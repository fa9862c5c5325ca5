#include "platform/sim/machine/sim_machine.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/description/escape_codes.h"
#include "platform/sim/driver/driver.h"
#include "platform/sim/machine/current_machine.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace kt::sim {
namespace {

// The files this sim writes through a temporary name beside them.
constexpr std::string_view kRenamedFiles[] = {homefile::kMachine, homefile::kState};

std::vector<uint8_t> stringValue(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0); // REG_SZ data carries its NUL
    return bytes;
}

RegistryFaults registryFaultsOf(const Switches& switches, const Machine& machine) {
    RegistryFaults faults{
        switches.registryUnreachable != 0, switches.registryReadOnly != 0, {}, {}};
    for (const FaultSpec& fault : machine.faults) {
        if (fault.keyPath.empty())
            continue;
        if (fault.kind == FaultKind::RegistryUnreachable)
            faults.unreachableBelow.push_back(fault.keyPath);
        else if (fault.kind == FaultKind::RegistryReadOnly)
            faults.readOnlyBelow.push_back(fault.keyPath);
    }
    return faults;
}

} // namespace

int64_t EscapeCall::unixSeconds() const {
    return int64_t(std::time(nullptr));
}

double EscapeCall::secondsPoweredOn() const {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return double(time.tv_sec - poweredOnAt) + double(time.tv_nsec) * 1e-9;
}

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

Status seedDriverVersions(SqliteRegistry& registry, const Machine& machine) {
    for (const DeviceDescription& device : machine.devices) {
        if (device.driverKey.empty() || device.driverVersion.empty())
            continue;
        if (registry.seedValue(device.driverKey, "DriverVersion", platform::reg::kTypeSz,
                               stringValue(device.driverVersion)) != platform::reg::kSuccess)
            return Status::failure(registry.path().string() + ": cannot seed DriverVersion under " +
                                   device.driverKey);
    }
    return Status::success();
}

std::shared_ptr<SimMachine> SimMachine::open(const std::string& home) {
    std::shared_ptr<SimMachine> machine(new SimMachine());
    machine->home_ = home;
    machine->openDescriptionAndState();
    machine->openRegistry();
    machine->trace_ = std::make_unique<TraceLog>(homeFilePath(home, homefile::kTrace));
    return machine;
}

std::shared_ptr<SimMachine> SimMachine::unusable(const std::string& problem) {
    std::shared_ptr<SimMachine> machine(new SimMachine());
    machine->problem_ = problem;
    machine->registry_ = std::make_unique<SqliteRegistry>(std::filesystem::path(),
                                                          SqliteRegistry::Creation::Refused);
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
    removeStaleTemporaries(home_, kRenamedFiles);
    if (std::optional<Machine> loaded = loadMachineFile(home_, problem_))
        machine_ = std::move(*loaded);
    if (!problem_.empty())
        return; // a machine that cannot be described gets no state made for it
    std::string error;
    std::string notice;
    state_ = StateFile::open(home_, machine_, error, notice);
    if (!notice.empty())
        reportProblem(notice);
    if (!state_) {
        problem_ = error;
        return;
    }
    ensureRegistry();
    // machine.json is the record of the switches: whoever loads a changed
    // description brings the live switches in line with it. A reader leaves
    // alone what is already right, so reads never write the state.
    const Switches wanted = switchesOf(machine_);
    registryFaults_ = registryFaultsOf(wanted, machine_);
    generationWord_ = std::make_unique<MachineGeneration>(home_);
    if (generationWord_->valid())
        generation_ = generationWord_->load();
    StateLock stateLock(*state_);
    if (stateLock.held() && state_->writable() &&
        std::memcmp(&state_->shared().switches, &wanted, sizeof wanted) != 0)
        state_->shared().switches = wanted;
}

// A registry.db that went missing from a described machine is made again
// with what the description knows, and the loss is told, never hidden.
void SimMachine::ensureRegistry() {
    const std::string path = homeFilePath(home_, homefile::kRegistry);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT)
        return;
    SqliteRegistry registry(path, SqliteRegistry::Creation::Allowed);
    const Status seeded =
        registry.ok() ? seedDriverVersions(registry, machine_) : Status::failure(registry.error());
    if (seeded.ok())
        reportProblem(path + ": missing; made a new registry holding the machine's "
                             "\"DriverVersion\" values (every other value was lost)");
    else
        reportProblem(path + ": missing, and cannot be made again: " + seeded.message());
}

void SimMachine::openRegistry() {
    registry_ = std::make_unique<SqliteRegistry>(homeFilePath(home_, homefile::kRegistry),
                                                 SqliteRegistry::Creation::Refused);
    // The callbacks run inside registry calls made through this machine, which
    // owns the registry, so `this` outlives them.
    registry_->setFaultSource([this] { return registryFaults(); });
    registry_->setTraceSink([this](const TraceEvent& event) { onRegistryWrite(event); });
    registry_->setProblemSink([](const std::string& problem) { reportProblem(problem); });
}

DeviceStateFile* SimMachine::deviceState() {
    std::lock_guard guard(deviceMutex_);
    if (deviceOpened_ || !machine_.videoProcessor)
        return device_.get();
    std::string error, notice;
    {
        // Making the file, and applying switches from the machine.json this
        // machine was read from, happen under the home lock like every change
        // of the home's files.
        HomeLock lock(home_);
        device_ = DeviceStateFile::open(home_, lock.held(), error, notice);
        // Opened or refused, it is not tried again; an attempt that threw
        // (out of memory) is not an answer, and the next call tries anew.
        deviceOpened_ = true;
        // A reader leaves switches that are already right alone: reads never write.
        const DeviceSwitches wanted = deviceSwitchesOf(machine_);
        if (device_ && device_->writable() && lock.held() && problem_.empty() &&
            std::memcmp(&device_->shared().switches, &wanted, sizeof wanted) != 0 &&
            lockDevice(device_->shared())) {
            device_->shared().switches = wanted;
            unlockDevice(device_->shared());
        }
    }
    if (!notice.empty())
        reportProblem(notice);
    if (!device_)
        reportProblem(error);
    return device_.get();
}

Switches SimMachine::switches() {
    if (!state_)
        return Switches{};
    StateLock lock(*state_);
    return lock.held() ? state_->shared().switches : Switches{};
}

void SimMachine::traceEvent(std::string_view kind, const nlohmann::ordered_json& fields) {
    if (switches().trace != 0)
        trace_->event(kind, fields);
}

// The live switches follow machine.json (every writer of it brings them in
// line under the home lock), so while the description is current the
// registry's faults are its own, worked out once. A key opened on a machine
// since changed asks the live switches, as a running program would see them.
RegistryFaults SimMachine::registryFaults() {
    if (describedByCurrentFile())
        return registryFaults_;
    return registryFaultsOf(switches(), machine_);
}

bool SimMachine::describedByCurrentFile() const {
    return state_ && generationWord_->valid() && generationWord_->load() == generation_;
}

void SimMachine::onRegistryWrite(const TraceEvent& event) {
    if (switches().trace != 0)
        trace_->registryWrite(event);
}

int32_t SimMachine::escape(uint32_t index, int32_t code, int32_t inSize, const void* in,
                           int32_t outSize, void* out) {
    if (!state_ || index >= machine_.devices.size() || inSize < 0 || outSize < 0)
        return escapes::failureOf(code);
    const DeviceDescription& device = machine_.devices[index];
    int32_t result;
    bool tracing;
    {
        StateLock lock(*state_);
        if (!lock.held()) {
            reportProblem(homeFilePath(home_, homefile::kState) +
                          ": cannot be locked: " + std::strerror(errno));
            return escapes::failureOf(code);
        }
        SharedState& state = state_->shared();
        // In a read-only home the driver works on a copy of the device and
        // refuses any request that would change it.
        std::unique_ptr<DeviceState> copy;
        if (!state_->writable()) {
            copy = std::make_unique<DeviceState>();
            std::memcpy(static_cast<void*>(copy.get()), &state.devices[index], sizeof(DeviceState));
        }
        DeviceState& target = copy ? *copy : state.devices[index];
        const EscapeCall call{target,
                              device,
                              state.switches,
                              home_,
                              machine_.syncBus ? &*machine_.syncBus : nullptr,
                              state.header.poweredOnAt,
                              static_cast<const uint8_t*>(in),
                              uint32_t(inSize),
                              static_cast<uint8_t*>(out),
                              uint32_t(outSize)};
        result = driverEscape(code, call);
        if (copy && std::memcmp(copy.get(), &state.devices[index], sizeof(DeviceState)) != 0) {
            reportProblem(home_ + ": read-only; the display driver refuses every change");
            result = escapes::failureOf(code);
        }
        tracing = state.switches.trace != 0;
    }
    if (tracing)
        trace_->escape(device.deviceName, code, inSize, in, outSize, out, result);
    return result;
}

} // namespace kt::sim
