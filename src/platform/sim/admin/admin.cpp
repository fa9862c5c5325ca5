/*
 * Carries out the administrative operations on a simulated machine kept in a home directory:
 * creating it, editing its description and faults, and reading or changing its registry, driver
 * state and trace file. Operations on the description or the driver state take the home lock first
 * and, where they need it, the state lock second, and hold both until their action returns. An
 * edit of an existing description goes through changeMachine, which writes machine.json, then
 * updates the device and the shared switches, and bumps the machine generation last. Registry
 * operations open the registry for a single call and take no home lock. Failures come back as a
 * Status with a readable message.
 */
#include "platform/sim/admin/admin.h"

#include "platform/sim/admin/admin_device.h"
#include "platform/sim/device/device_state_file.h"

#include "platform/sim/admin/state_fields.h"
#include "platform/sim/admin/sync_state.h"
#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/description/presets.h"
#include "platform/sim/driver/state_file.h"
#include "platform/sim/driver/thermal.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/sim_machine.h"
#include "platform/sim/machine/trace.h"
#include "platform/sim/registry/registry_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim::admin {
namespace {

using Json = nlohmann::ordered_json;

// Runs `action(home)` with the home created if need be and locked against
// other writers of its files.
template <typename Action> Status inLockedHome(Action&& action) {
    std::string home;
    if (Status found = findHome(home); !found.ok())
        return found;
    if (Status made = ensureHome(home); !made.ok())
        return made;
    // The home has to exist before its lock can be taken, hence the order of these steps. The lock
    // lives until the action has returned, so an action must not call another function that takes
    // the home lock itself.
    HomeLock lock(home);
    if (!lock.held())
        return Status::failure(lock.error());
    return action(home);
}

// States what an action intends, not what it is able to do: the action gets a mutable SharedState
// either way, so one run under Access::Read has to leave the state alone.
enum class Access { Read, Write };

// Runs `action(state)` on the home's driver state, locked; the caller holds
// the home lock. A change is refused in a home the process may only read.
template <typename Action>
Status withStateOf(const std::string& home, const Machine& machine, Access access,
                   Action&& action) {
    std::string error;
    std::string notice;
    std::unique_ptr<StateFile> state = StateFile::open(home, machine, error, notice);
    // Reported before the null check, so that a notice is not lost when the open also fails.
    if (!notice.empty())
        reportProblem(notice);
    if (!state)
        return Status::failure(error);
    const std::string path = homeFilePath(home, homefile::kState);
    if (access == Access::Write && !state->writable())
        return Status::failure(path + ": access denied (the home is read-only)");
    // Declared after the state it locks, so it is destroyed first: the lock is released while the
    // StateFile still exists.
    StateLock stateLock(*state);
    if (!stateLock.held())
        return Status::failure(path + ": cannot be locked: " + std::strerror(errno));
    return action(state->shared());
}

// Loads machine.json, runs `change` on it, then writes it back and brings the
// live switches in line.
template <typename Change> Status changeMachine(Change&& change) {
    return inLockedHome([&](const std::string& home) {
        std::string error;
        std::optional<Machine> machine = loadMachineFile(home, error);
        if (!machine)
            return Status::failure(error);
        // A change that fails returns before anything is written, so callers can refuse an edit
        // halfway through and machine.json keeps its old content.
        if (Status changed = change(*machine); !changed.ok())
            return changed;
        const std::string path = homeFilePath(home, homefile::kMachine);
        if (Status written = writeFileAtomically(path, serializeMachine(*machine)); !written.ok())
            return written;
        // From here on machine.json already holds the new machine; a failure of this step or the
        // next is reported, but the file is not put back.
        if (Status synced = syncDevice(home, machine->videoProcessor.has_value(),
                                       deviceSwitchesOf(*machine), false);
            !synced.ok())
            return synced;
        return withStateOf(home, *machine, Access::Write, [&](SharedState& shared) {
            applySwitches(shared.switches, *machine);
            // Bumped only after the file, the device and the switches have the new values, and
            // still under both locks.
            bumpMachineGeneration(home);
            return Status::success();
        });
    });
}

// Runs `action(machine, state)` with the driver state locked.
template <typename Action> Status withDriverState(Access access, Action&& action) {
    // The description is loaded under the same home lock as the state, so no edit made through
    // changeMachine can come between the two, and checks against machine.devices hold for the
    // whole action.
    return inLockedHome([&](const std::string& home) {
        std::string error;
        std::optional<Machine> machine = loadMachineFile(home, error);
        if (!machine)
            return Status::failure(error);
        return withStateOf(home, *machine, access,
                           [&](SharedState& shared) { return action(*machine, shared); });
    });
}

// Has to pass before shared.devices is indexed. With two devices, 0 and 1 pass, and 2 fails with
// "no device 2 (the machine has 2)".
Status checkDevice(const Machine& machine, uint32_t device) {
    if (device >= machine.devices.size())
        return Status::failure("no device " + std::to_string(device) + " (the machine has " +
                               std::to_string(machine.devices.size()) + ")");
    return Status::success();
}

// --- the registry ---------------------------------------------------------------

struct StatusText {
    int32_t status;
    const char* text;
};
constexpr StatusText kRegistryStatusTexts[] = {
    {platform::reg::kFileNotFound, "not found"},
    {platform::reg::kAccessDenied, "access denied"},
    {platform::reg::kInvalidParameter, "invalid parameter"},
    {regstatus::kBadPathname, "malformed key path"},
    {regstatus::kRegistryIoFailed, "registry file cannot be used"},
};

// Turns a registry status into a Status whose message starts with the key or value concerned. A
// code missing from the table keeps its number: kMoreData gives "error 234", while kFileNotFound
// gives "not found".
Status registryStatus(int32_t status, std::string_view what) {
    if (status == platform::reg::kSuccess)
        return Status::success();
    std::string text = "error " + std::to_string(status);
    for (const StatusText& known : kRegistryStatusTexts)
        if (known.status == status)
            text = known.text;
    return Status::failure(std::string(what) + ": " + text);
}

template <typename Action> Status withRegistry(Action&& action) {
    std::string home;
    if (Status found = findHome(home); !found.ok())
        return found;
    if (Status made = ensureHome(home); !made.ok())
        return made;
    // Opened anew for each call and closed when the action returns. The constructor cannot return
    // an error, so ok() has to be checked before the action uses the registry.
    SqliteRegistry registry(homeFilePath(home, homefile::kRegistry),
                            SqliteRegistry::Creation::Refused);
    if (!registry.ok())
        return Status::failure(registry.error());
    return action(registry);
}

// Expects a path without its root key, which the callers strip with withoutRootKey; otherwise the
// root would appear twice. Path SOFTWARE\A and name B give HKEY_LOCAL_MACHINE\SOFTWARE\A "B".
std::string keyAndName(std::string_view path, std::string_view name) {
    return "HKEY_LOCAL_MACHINE\\" + std::string(path) + " \"" + std::string(name) + "\"";
}

// A machine.json that does not load is kept beside its replacement and
// reported, like every other damaged file of the home; one that loads is
// simply replaced.
Status keepUnloadableMachine(const std::string& home, const std::string& path) {
    std::string problem;
    if (loadMachineFile(home, problem))
        return Status::success();
    std::string keptAs;
    // If the damaged file cannot be kept, the failure stops initMachine before it writes the new
    // machine over it.
    if (Status kept = keepDamaged(path, keptAs); !kept.ok())
        return kept;
    reportProblem(problem + "; kept as " + keptAs + ", and a new machine was made");
    return Status::success();
}

} // namespace

std::string homePath() {
    return resolveHomePath();
}

// Makes a machine from a preset: the files first, then the device, then the driver state. The
// preset is looked up before anything on disk is touched, so a mistyped name leaves no directory
// behind.
Status initMachine(std::string_view presetName, bool force) {
    const Preset* preset = findPreset(presetName);
    if (preset == nullptr)
        return Status::failure("unknown preset '" + std::string(presetName) +
                               "' (`ktsim presets` lists them)");
    std::string home;
    if (Status found = findHome(home); !found.ok())
        return found;
    if (Status made = makeDirectories(home); !made.ok())
        return made;
    HomeLock lock(home);
    if (!lock.held())
        return Status::failure(lock.error());
    const std::string path = homeFilePath(home, homefile::kMachine);
    struct stat existing {};
    // lstat does not follow a symbolic link, so even a link with no target counts as an existing
    // machine and needs force.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!force)
            return Status::failure(path + ": a machine exists already (--force replaces it)");
        if (Status kept = keepUnloadableMachine(home, path); !kept.ok())
            return kept;
    }
    const Machine machine = preset->build(preset->name);
    if (Status created = createMachine(home, machine, preset->registry); !created.ok())
        return created;
    if (Status synced =
            syncDevice(home, machine.videoProcessor.has_value(), deviceSwitchesOf(machine), true);
        !synced.ok())
        return synced;
    // The device states are reset to the new machine before its switches are applied. The power-on
    // time set here is what the snapshots subtract from the current time to get secondsPoweredOn.
    return withStateOf(home, machine, Access::Write, [&](SharedState& shared) {
        resetDevices(shared, machine);
        applySwitches(shared.switches, machine);
        shared.header.poweredOnAt = int64_t(std::time(nullptr));
        bumpMachineGeneration(home);
        return Status::success();
    });
}

// The machine is passed through its JSON form and back before any lock is taken, so a description
// that machineFromJson refuses never reaches machine.json. The machine it replaces still has to
// load, because changeMachine reads that one first.
Status writeMachine(const Machine& machine) {
    std::string error;
    if (!machineFromJson(machineToJson(machine), error))
        return Status::failure("invalid machine: " + error);
    return changeMachine([&](Machine& current) {
        current = machine;
        return Status::success();
    });
}

Status readMachine(Machine& machine) {
    return inLockedHome([&](const std::string& home) {
        std::string error;
        std::optional<Machine> loaded = loadMachineFile(home, error);
        if (!loaded)
            return Status::failure(error);
        // Assigned only after a successful load, so the caller's machine is unchanged on failure.
        machine = std::move(*loaded);
        return Status::success();
    });
}

// Description, device states and switches are copied under one hold of both locks, so they belong
// to the same moment.
Status readMachineSnapshot(MachineSnapshot& snapshot) {
    return withDriverState(Access::Read, [&](const Machine& machine, const SharedState& shared) {
        snapshot.machine = machine;
        snapshot.devices.resize(machine.devices.size());
        for (size_t i = 0; i < machine.devices.size(); ++i)
            std::memcpy(static_cast<void*>(&snapshot.devices[i]), &shared.devices[i],
                        sizeof(DeviceState));
        snapshot.switches = shared.switches;
        snapshot.poweredOnAt = shared.header.poweredOnAt;
        snapshot.driverResets = shared.header.resets;
        // Both times are whole seconds: powered on at 1000 and read at 1060 gives 60.0.
        snapshot.secondsPoweredOn = double(std::time(nullptr) - shared.header.poweredOnAt);
        return Status::success();
    });
}

// A missing value is a failure here; findRegistryValue is the variant for callers to whom absence
// is a normal answer.
Status getRegistryValue(std::string_view path, std::string_view name, RegistryValue& value) {
    path = withoutRootKey(path);
    return withRegistry([&](SqliteRegistry& registry) {
        return registryStatus(registry.getValue(path, name, value), keyAndName(path, name));
    });
}

Status findRegistryValue(std::string_view path, std::string_view name,
                         std::optional<RegistryValue>& value) {
    path = withoutRootKey(path);
    return withRegistry([&](SqliteRegistry& registry) {
        RegistryValue found;
        const int32_t status = registry.getValue(path, name, found);
        // Cleared first, so a value left from an earlier call cannot pass for this one's result. A
        // missing value then ends as success with an empty optional, any other error as a failure
        // with an empty optional.
        value.reset();
        if (status == platform::reg::kSuccess)
            value = std::move(found);
        if (status == platform::reg::kFileNotFound)
            return Status::success();
        return registryStatus(status, keyAndName(path, name));
    });
}

Status setRegistryValue(std::string_view path, std::string_view name, uint32_t type,
                        std::span<const uint8_t> data) {
    path = withoutRootKey(path);
    return withRegistry([&](SqliteRegistry& registry) {
        return registryStatus(registry.seedValue(path, name, type, data), keyAndName(path, name));
    });
}

Status deleteRegistryValue(std::string_view path, std::string_view name) {
    path = withoutRootKey(path);
    return withRegistry([&](SqliteRegistry& registry) {
        return registryStatus(registry.deleteValue(path, name), keyAndName(path, name));
    });
}

Status listRegistryKey(std::string_view path, KeyListing& listing) {
    path = withoutRootKey(path);
    return withRegistry([&](SqliteRegistry& registry) {
        return registryStatus(registry.listKey(path, listing),
                              "HKEY_LOCAL_MACHINE\\" + std::string(path));
    });
}

Status setFault(std::string_view spec, bool on) {
    std::string error;
    const std::optional<FaultSpec> fault = parseFaultSpec(spec, error);
    if (!fault)
        return Status::failure(error);
    return changeMachine([&](Machine& machine) {
        auto& faults = machine.faults;
        const auto found = std::find(faults.begin(), faults.end(), *fault);
        // Turning off a fault that is not on is an error, but turning on one that is already on
        // succeeds without adding a duplicate.
        if (!on && found == faults.end())
            return Status::failure("fault " + formatFaultSpec(*fault) + " is not on");
        if (!on)
            faults.erase(found);
        else if (found == faults.end())
            faults.push_back(*fault);
        // Checks the machine as a whole with the edited list; a refusal here makes changeMachine
        // return before it writes.
        if (!machineFromJson(machineToJson(machine), error))
            return Status::failure(error);
        return Status::success();
    });
}

Status listFaults(std::vector<std::string>& specs) {
    Machine machine;
    if (Status read = readMachine(machine); !read.ok())
        return read;
    // Cleared only once the read has succeeded, so a failure leaves the caller's list as it was.
    specs.clear();
    for (const FaultSpec& fault : machine.faults)
        specs.push_back(formatFaultSpec(fault));
    return Status::success();
}

Status clearFaults() {
    return changeMachine([](Machine& machine) {
        machine.faults.clear();
        return Status::success();
    });
}

Status setTrace(bool on) {
    return changeMachine([&](Machine& machine) {
        machine.trace = on;
        return Status::success();
    });
}

Status traceEnabled(bool& on) {
    Machine machine;
    if (Status read = readMachine(machine); !read.ok())
        return read;
    on = machine.trace;
    return Status::success();
}

std::string tracePath() {
    return homeFilePath(resolveHomePath(), homefile::kTrace);
}

// Truncated in place: running processes keep appending to the same file.
Status clearTrace() {
    const std::string path = tracePath();
    // Without O_CREAT a missing trace file is not created; the resulting ENOENT counts as success,
    // since there is nothing to clear.
    const int fd = openRegularFile(path, O_WRONLY | O_TRUNC);
    if (fd < 0 && errno != ENOENT)
        return Status::failure(path + ": cannot clear: " +
                               (errno == EINVAL ? "not a regular file" : std::strerror(errno)));
    if (fd >= 0)
        close(fd);
    return Status::success();
}

Status readDriverField(uint32_t device, std::string_view field, std::vector<uint32_t>& words) {
    const StateField* found = findStateField(field);
    if (found == nullptr)
        return Status::failure("unknown driver field '" + std::string(field) + "'");
    return withDriverState(Access::Read, [&](const Machine& machine, SharedState& shared) {
        if (Status valid = checkDevice(machine, device); !valid.ok())
            return valid;
        words = readField(shared.devices[device], *found);
        return Status::success();
    });
}

Status writeDriverField(uint32_t device, std::string_view field, std::span<const uint32_t> words) {
    const StateField* found = findStateField(field);
    if (found == nullptr)
        return Status::failure("unknown driver field '" + std::string(field) + "'");
    // writeField gets no say in the length: the caller must supply exactly as many words as the
    // field holds, neither fewer nor more.
    if (words.size() != found->words)
        return Status::failure("driver field '" + std::string(field) + "' holds " +
                               std::to_string(found->words) + " words, not " +
                               std::to_string(words.size()));
    return withDriverState(Access::Write, [&](const Machine& machine, SharedState& shared) {
        if (Status valid = checkDevice(machine, device); !valid.ok())
            return valid;
        // The change is tried on a copy, because plausibility is judged on the whole device state
        // and not on the field alone. The shared state is touched only when the copy passes, so a
        // refused write leaves no trace in it.
        DeviceState changed = shared.devices[device];
        writeField(changed, *found, words);
        if (std::string why = implausibility(changed); !why.empty())
            return Status::failure("cannot set " + std::string(field) + ": " + why);
        writeField(shared.devices[device], *found, words);
        return Status::success();
    });
}

Status setSensorReading(uint32_t device, uint32_t set, std::span<const uint8_t> reading) {
    if (set >= kSensorSets || reading.size() != kSensorBytes)
        return Status::failure("a sensor reading is 10 bytes for sensor set 0 or 1");
    return withDriverState(Access::Write, [&](const Machine& machine, SharedState& shared) {
        if (Status valid = checkDevice(machine, device); !valid.ok())
            return valid;
        SensorOverrides& sensors = shared.devices[device].sensors;
        // The reading is stored before its active flag is set, both under the state lock.
        std::memcpy(sensors.reading[set], reading.data(), kSensorBytes);
        sensors.active[set] = 1;
        return Status::success();
    });
}

Status clearSensorReading(uint32_t device, uint32_t set) {
    if (set >= kSensorSets)
        return Status::failure("sensor set is 0 or 1");
    return withDriverState(Access::Write, [&](const Machine& machine, SharedState& shared) {
        if (Status valid = checkDevice(machine, device); !valid.ok())
            return valid;
        // Only the flag is dropped; the bytes of the last reading stay in the state until
        // setSensorReading overwrites them.
        shared.devices[device].sensors.active[set] = 0;
        return Status::success();
    });
}

Status readDeviceSnapshot(uint32_t device, DeviceSnapshot& snapshot) {
    return withDriverState(Access::Read, [&](const Machine& machine, SharedState& shared) {
        if (Status valid = checkDevice(machine, device); !valid.ok())
            return valid;
        snapshot.description = machine.devices[device];
        std::memcpy(static_cast<void*>(&snapshot.state), &shared.devices[device],
                    sizeof snapshot.state);
        snapshot.secondsPoweredOn = double(std::time(nullptr) - shared.header.poweredOnAt);
        return Status::success();
    });
}

// Accepts an index or a name. The locks are released on return, so the functions that take the
// index check it again themselves.
Status findDevice(std::string_view nameOrIndex, uint32_t& index) {
    Machine machine;
    if (Status read = readMachine(machine); !read.ok())
        return read;
    uint32_t number = 0;
    // Numbers are tried first, so text that parses as a number is always an index, never a name.
    // The index is stored before the check and is therefore set even when the check fails.
    if (parseNumber(nameOrIndex, number))
        return checkDevice(machine, index = number);
    const std::string wanted(nameOrIndex);
    for (uint32_t i = 0; i < machine.devices.size(); ++i) {
        const std::string& name = machine.devices[i].deviceName;
        // A device answers to its full name or to the part after the last backslash, in any letter
        // case: \\.\DISPLAY1 is found as display1. The first match in device order wins.
        const size_t slash = name.find_last_of('\\');
        const std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0 ||
            strcasecmp(stem.c_str(), wanted.c_str()) == 0) {
            index = i;
            return Status::success();
        }
    }
    return Status::failure("no device named '" + wanted + "'");
}

} // namespace kt::sim::admin
