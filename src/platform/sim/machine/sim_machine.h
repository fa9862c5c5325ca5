// One simulated machine, opened from its home: the description from
// machine.json, the mapped driver state, the registry and the trace. Device
// contexts and registry keys hold a shared pointer to the machine they were
// opened on, so it outlives a change of home.
#pragma once

#include "platform/sim/base/home.h"
#include "platform/sim/base/status.h"
#include "platform/sim/description/machine.h"
#include "platform/sim/device/device_state_file.h"
#include "platform/sim/driver/driver_state.h"
#include "platform/sim/driver/state_file.h"
#include "platform/sim/machine/trace.h"
#include "platform/sim/registry/registry.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kt::sim {

class SimMachine {
public:
    // Opens the machine in `home`. Never fails outright: when machine.json
    // cannot be used, problem() says why and the machine has no devices.
    // Trouble that does not stop the machine (a damaged file kept aside and
    // replaced) and the registry's trouble are reported with reportProblem.
    static std::shared_ptr<SimMachine> open(const std::string& home);

    // A machine with no devices and no files, for when there is no home.
    static std::shared_ptr<SimMachine> unusable(const std::string& problem);

    const std::string& home() const { return home_; }
    const Machine& machine() const { return machine_; }
    // Empty when machine.json was read and understood.
    const std::string& problem() const { return problem_; }

    // Null when the state file could not be made (problem() says why).
    StateFile* stateFile() { return state_.get(); }
    SqliteRegistry& registry() { return *registry_; }

    // The display driver of device `index`: ExtEscape's contract.
    int32_t escape(uint32_t index, int32_t code, int32_t inSize, const void* in, int32_t outSize,
                   void* out);

    // A copy of the live switches, taken under the lock.
    Switches switches();

    // True while machine.json is the one this machine was read from, as far
    // as the writers that lock the home tell (the generation in the lock file):
    // a load from the mapping, no system call. False without a state.
    bool describedByCurrentFile() const;

    // Appends a line of `kind` to the trace when tracing is on.
    void traceEvent(std::string_view kind, const nlohmann::ordered_json& fields);
    // The video-processor device's shared state, opened (made, if need be)
    // on first use with the machine's device switches applied. Null when the
    // machine has no such device or its state file cannot be used; the
    // reason is reported once.
    DeviceStateFile* deviceState();

    TraceLog& traceLog() { return *trace_; }

private:
    SimMachine() = default;
    void openDescriptionAndState();
    void ensureRegistry();
    void openRegistry();
    void onRegistryWrite(const TraceEvent& event);
    RegistryFaults registryFaults();

    std::string home_;
    Machine machine_;
    std::string problem_;
    std::unique_ptr<MachineGeneration> generationWord_;
    uint64_t generation_ = 0;       // of the machine.json read
    RegistryFaults registryFaults_; // as machine.json sets them
    std::unique_ptr<StateFile> state_;
    std::unique_ptr<SqliteRegistry> registry_;
    std::unique_ptr<TraceLog> trace_;
    std::mutex deviceMutex_;
    bool deviceOpened_ = false;
    std::unique_ptr<DeviceStateFile> device_;
};

// Reads and checks <home>/machine.json; the error names the file.
std::optional<Machine> loadMachineFile(const std::string& home, std::string& error);

// Puts each device's "DriverVersion" from the description into the registry.
Status seedDriverVersions(SqliteRegistry& registry, const Machine& machine);

} // namespace kt::sim
