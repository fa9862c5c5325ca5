// The ktsim tool's commands: one row each, with its usage, help text and the
// function that runs it. A command answers 0 on success, 1 when the
// operation failed, 2 when it was called wrongly.
#pragma once

#include "platform/sim/base/status.h"

#include <span>
#include <string>
#include <string_view>

namespace ktsim {

using Args = std::span<const std::string>;

struct Command {
    std::string_view name;
    std::string_view usage;   // after "ktsim NAME"
    std::string_view summary; // one line for the command list
    std::string_view help;    // the rest of `ktsim help NAME`
    int (*run)(const Command& command, Args args);
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Prints "ktsim: MESSAGE" and the command's usage; answers kExitUsage.
int usageError(const Command& command, const std::string& message);
// Prints the failure, if any; answers kExitOk or kExitFailed.
int report(const kt::sim::Status& status);

// The commands of each area, defined in their own files.
extern const Command kMachineCommands[4];
extern const Command kRegistryCommand;
extern const Command kFaultCommand;
extern const Command kTraceCommand;
extern const Command kDriverCommand;
extern const Command kSensorCommand;
extern const Command kDisplayCommands[3];

// `ktsim sensor show`: the sensor readings of a board in degrees and RPM.
int showSensors(const Command& command, Args args);
extern const Command kSettingCommand;
extern const Command kDeviceCommand;
extern const Command kBusCommand;

} // namespace ktsim
