// The operator's hand on the simulated machine: what the ktsim tool and the
// tests use to set a machine up, look at it and change it. Every function
// acts on the home the environment names now (KTSIM_HOME, ...), creating it
// with the default machine first where it does not exist yet. Changes reach
// running programs at once: switches through the shared driver state,
// descriptions through machine.json, which every process watches.
#pragma once

#include "platform/sim/base/status.h"
#include "platform/sim/description/faults.h"
#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"
#include "platform/sim/registry/registry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kt::sim::admin {

// The home every function below acts on.
std::string homePath();

// --- the machine ----------------------------------------------------------------

// Makes the home's machine from a preset: machine.json, the driver state at
// its power-on values and "DriverVersion" in the registry. Refuses to replace
// an existing machine unless `force`; other registry values are kept.
Status initMachine(std::string_view preset, bool force);

// Replaces machine.json with `machine`; the driver state is kept.
Status writeMachine(const Machine& machine);

Status readMachine(Machine& machine);

// The machine and its driver state, copied in one go under the state's lock
// (`ktsim show`). Reads never write: this works in a read-only home.
struct MachineSnapshot {
    Machine machine;
    std::vector<DeviceState> devices; // one per machine.devices entry
    Switches switches;                // the live ones
    int64_t poweredOnAt = 0;          // unix seconds
    uint64_t driverResets = 0;
    double secondsPoweredOn = 0;
};
Status readMachineSnapshot(MachineSnapshot& snapshot);

// --- the registry ------------------------------------------------------------------

// Paths are below HKEY_LOCAL_MACHINE, with or without a leading
// "HKEY_LOCAL_MACHINE\" or "HKLM\".

Status getRegistryValue(std::string_view path, std::string_view name, RegistryValue& value);
// Like getRegistryValue, but a missing key or value is no failure: `value`
// is then empty.
Status findRegistryValue(std::string_view path, std::string_view name,
                         std::optional<RegistryValue>& value);
Status setRegistryValue(std::string_view path, std::string_view name, uint32_t type,
                        std::span<const uint8_t> data);
Status deleteRegistryValue(std::string_view path, std::string_view name);
Status listRegistryKey(std::string_view path, KeyListing& listing);

// --- faults (see faults.h for the text form) -------------------------------------

// Switches one fault on (added once) or off (an error when it was not on).
Status setFault(std::string_view spec, bool on);
Status listFaults(std::vector<std::string>& specs);
Status clearFaults();

// --- the trace ---------------------------------------------------------------------

Status setTrace(bool on);
Status traceEnabled(bool& on);
std::string tracePath();
Status clearTrace();

// --- driver state --------------------------------------------------------------------

// Devices are named by their index in machine.json. Field names are those of
// `ktsim show` (state_fields.h).
Status readDriverField(uint32_t device, std::string_view field, std::vector<uint32_t>& words);
Status writeDriverField(uint32_t device, std::string_view field, std::span<const uint32_t> words);

// A fixed 10-byte sensor block for sensor set `set`, in place of the thermal
// model, until cleared.
Status setSensorReading(uint32_t device, uint32_t set, std::span<const uint8_t> reading);
Status clearSensorReading(uint32_t device, uint32_t set);

// A copy of one device's description and driver state, for the views of
// `ktsim gamma`, `timing`, `modes` and `sensor show`.
struct DeviceSnapshot {
    DeviceDescription description;
    DeviceState state;
    double secondsPoweredOn = 0;
};
Status readDeviceSnapshot(uint32_t device, DeviceSnapshot& snapshot);

// The index of the device with this name ("\\.\DISPLAY1") or index text ("0").
Status findDevice(std::string_view nameOrIndex, uint32_t& index);

} // namespace kt::sim::admin
