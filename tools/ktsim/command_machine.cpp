// ktsim init, presets, show, home: the machine as a whole.
#include "command.h"

#include "platform/sim/admin.h"
#include "platform/sim/presets.h"

#include <cstdio>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

int runInit(const Command& command, Args args) {
    std::string preset;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--force")
            force = true;
        else if (args[i] == "--preset" && i + 1 < args.size())
            preset = args[++i];
        else
            return usageError(command, "unexpected argument '" + args[i] + "'");
    }
    if (preset.empty())
        return usageError(command, "--preset NAME is required");
    const int result = report(admin::initMachine(preset, force));
    if (result == kExitOk)
        std::printf("%s: machine '%s'\n", admin::homePath().c_str(), preset.c_str());
    return result;
}

int runPresets(const Command& command, Args args) {
    if (!args.empty())
        return usageError(command, "no arguments expected");
    for (const kt::sim::Preset& preset : kt::sim::presets())
        std::printf("%-20.*s %.*s\n", int(preset.name.size()), preset.name.data(),
                    int(preset.summary.size()), preset.summary.data());
    return kExitOk;
}

int runShow(const Command& command, Args args) {
    if (!args.empty())
        return usageError(command, "no arguments expected");
    std::string json;
    const int result = report(admin::showMachine(json));
    if (result == kExitOk)
        std::printf("%s\n", json.c_str());
    return result;
}

int runHome(const Command& command, Args args) {
    if (!args.empty())
        return usageError(command, "no arguments expected");
    std::printf("%s\n", admin::homePath().c_str());
    return kExitOk;
}

} // namespace

const Command kMachineCommands[4] = {
    {"init", "--preset NAME [--force]", "make the machine from a preset",
     "Writes machine.json from the preset, puts the display driver's state back to\n"
     "its power-on values and seeds each driver key's \"DriverVersion\" in the\n"
     "registry. An existing machine is replaced only with --force; registry values\n"
     "other than \"DriverVersion\" are kept. `ktsim presets` lists the presets.",
     runInit},
    {"presets", "", "list the machines init can make",
     "Prints each preset's name and what it holds.", runPresets},
    {"show", "", "print the machine and its driver state as JSON",
     "Prints one JSON document: \"home\", \"machine\" (machine.json) and \"driver\"\n"
     "(the live switches and, per device, every value its driver keeps).",
     runShow},
    {"home", "", "print the home directory in use", "Prints the home directory path.", runHome},
};

} // namespace ktsim
