// ktsim: set up, inspect and change the simulated machine that the board
// library runs against on this system.
#include "command.h"

#include "platform/sim/admin.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ktsim {
namespace {

std::vector<const Command*> allCommands() {
    std::vector<const Command*> commands;
    for (const Command& command : kMachineCommands)
        commands.push_back(&command);
    for (const Command* command : {&kRegistryCommand, &kSettingCommand, &kFaultCommand,
                                   &kTraceCommand, &kDriverCommand, &kSensorCommand,
                                   &kDeviceCommand})
        commands.push_back(command);
    for (const Command& command : kDisplayCommands)
        commands.push_back(&command);
    return commands;
}

const Command* findCommand(std::string_view name) {
    for (const Command* command : allCommands())
        if (command->name == name)
            return command;
    return nullptr;
}

void printOverview(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: ktsim [--home DIR] COMMAND [ARGS]\n\n"
                 "Sets up, inspects and changes the simulated machine the board library runs\n"
                 "against. The machine lives in a home directory: --home DIR, else $KTSIM_HOME,\n"
                 "else $XDG_STATE_HOME/ktsim, else ~/.local/state/ktsim. A missing home is\n"
                 "created with the default machine (a Vantix 720q).\n\ncommands:\n");
    for (const Command* command : allCommands())
        std::fprintf(stream, "  %-8.*s %.*s\n", int(command->name.size()), command->name.data(),
                     int(command->summary.size()), command->summary.data());
    std::fprintf(stream, "\n`ktsim help COMMAND` or `ktsim COMMAND --help` tells more.\n"
                         "Exit status: 0 done, 1 the operation failed, 2 wrong usage.\n");
}

void printCommandHelp(const Command& command) {
    std::printf("usage: ktsim %.*s %.*s\n\n%.*s\n", int(command.name.size()), command.name.data(),
                int(command.usage.size()), command.usage.data(), int(command.help.size()),
                command.help.data());
}

bool isHelpFlag(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

int help(const std::vector<std::string>& args) {
    if (args.empty()) {
        printOverview(stdout);
        return kExitOk;
    }
    const Command* command = findCommand(args[0]);
    if (command == nullptr) {
        std::fprintf(stderr, "ktsim: unknown command '%s'\n", args[0].c_str());
        return kExitUsage;
    }
    printCommandHelp(*command);
    return kExitOk;
}

int run(std::vector<std::string> args) {
    if (args.size() >= 2 && args[0] == "--home") {
        setenv("KTSIM_HOME", args[1].c_str(), 1);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        printOverview(stderr);
        return kExitUsage;
    }
    if (isHelpFlag(args[0]) || args[0] == "help")
        return help({args.begin() + 1, args.end()});
    const Command* command = findCommand(args[0]);
    if (command == nullptr) {
        std::fprintf(stderr, "ktsim: unknown command '%s' (`ktsim --help` lists them)\n",
                     args[0].c_str());
        return kExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const std::string& arg : rest)
        if (isHelpFlag(arg)) {
            printCommandHelp(*command);
            return kExitOk;
        }
    return command->run(*command, rest);
}

} // namespace

int usageError(const Command& command, const std::string& message) {
    std::fprintf(stderr, "ktsim: %s\nusage: ktsim %.*s %.*s\n", message.c_str(),
                 int(command.name.size()), command.name.data(), int(command.usage.size()),
                 command.usage.data());
    return kExitUsage;
}

int report(const kt::sim::Status& status) {
    if (status.ok())
        return kExitOk;
    std::fprintf(stderr, "ktsim: %s\n", status.message().c_str());
    return kExitFailed;
}

} // namespace ktsim

int main(int argc, char** argv) {
    return ktsim::run({argv + 1, argv + argc});
}
