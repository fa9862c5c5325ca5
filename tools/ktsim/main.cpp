// ktsim: set up, inspect and change the simulated machine that the board
// library runs against on this system.
#include "command.h"
#include "output.h"

#include "platform/sim/admin/admin.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ktsim {
namespace {

// The exit statuses are 0, 1 and 2, so -1 cannot be mistaken for one. run() turns it into kExitOk
// after printing the version.
constexpr int kExitVersion = -1; // not an exit status: --version was asked for

// Lists the commands in the order the overview and the JSON help show them. The entries point into
// the command tables, so a pointer from findCommand() stays good after this vector is gone.
std::vector<const Command*> allCommands() {
    std::vector<const Command*> commands;
    for (const Command& command : kMachineCommands)
        commands.push_back(&command);
    for (const Command* command :
         {&kRegistryCommand, &kSettingCommand, &kFaultCommand, &kTraceCommand, &kDriverCommand,
          &kSensorCommand, &kDeviceCommand, &kBusCommand})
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

// The overview `ktsim --help` prints, in three parts around the command list.
constexpr std::string_view kSynopsis = "usage: ktsim [--home DIR] [--json] COMMAND [ARGS]\n"
                                       "       ktsim --version\n";
constexpr std::string_view kDescription =
    "Sets up, inspects and changes the simulated machine the board library runs\n"
    "against. The machine lives in a home directory: --home DIR, else $KTSIM_HOME,\n"
    "else $XDG_STATE_HOME/ktsim, else ~/.local/state/ktsim. A missing home is\n"
    "created with the default machine (a Vantix 720q).\n";
// The options before the command, as the overview lists them.
struct GlobalOption {
    std::string_view names; // "-h, --help"
    std::string_view value; // "DIR"; empty for a flag
    std::string_view help;
};
constexpr GlobalOption kGlobalOptions[] = {
    {"--home", "DIR", "the home directory of the simulated machine to use"},
    {"--json", "", "print what the command reports as JSON"},
    {"--version", "", "print the version and exit"},
    {"-h, --help", "", "print this overview and exit"},
};
constexpr std::string_view kClosing =
    "Options take their value as `--opt value` or `--opt=value`. --json, before\n"
    "the command or after it, prints what a command reports as JSON: numbers as\n"
    "numbers, named fields, decoded values beside the raw ones.\n"
    "`ktsim help COMMAND` or `ktsim COMMAND --help` tells more; `ktsim help --json`\n"
    "prints this overview and every command's help as one JSON document.\n"
    "Exit status: 0 done, 1 the operation failed, 2 wrong usage.\n";

void printOverview(std::FILE* stream) {
    std::fprintf(stream, "%.*s\n%.*s\ncommands:\n", int(kSynopsis.size()), kSynopsis.data(),
                 int(kDescription.size()), kDescription.data());
    for (const Command* command : allCommands())
        std::fprintf(stream, "  %-8.*s %.*s\n", int(command->name.size()), command->name.data(),
                     int(command->summary.size()), command->summary.data());
    std::fprintf(stream, "\noptions:\n");
    for (const GlobalOption& option : kGlobalOptions) {
        // Name and value are joined first so that the column width covers both: "--home DIR" has
        // 10 characters and gets 2 blanks of padding.
        const std::string spelled = std::string(option.names) +
                                    (option.value.empty() ? "" : " " + std::string(option.value));
        std::fprintf(stream, "  %-12s %.*s\n", spelled.c_str(), int(option.help.size()),
                     option.help.data());
    }
    std::fprintf(stream, "\n%.*s", int(kClosing.size()), kClosing.data());
}

// `ktsim help --json`: the overview and the command table as one document,
// the single source the manual page and the shell completion are made from.
void printHelpJson() {
    Json commands = Json::array();
    for (const Command* command : allCommands())
        commands.push_back({{"name", command->name},
                            {"usage", command->usage},
                            {"summary", command->summary},
                            {"help", command->help}});
    Json options = Json::array();
    for (const GlobalOption& option : kGlobalOptions)
        options.push_back(
            {{"names", option.names}, {"value", option.value}, {"help", option.help}});
    printJson({{"summary", "set up, inspect and change the simulated machine"},
               {"synopsis", kSynopsis},
               {"options", options},
               {"description", kDescription},
               {"closing", kClosing},
               {"version", KT_VERSION},
               {"commands", commands}});
}

void printCommandHelp(const Command& command) {
    std::printf("usage: ktsim %.*s %.*s\n\n%.*s\n", int(command.name.size()), command.name.data(),
                int(command.usage.size()), command.usage.data(), int(command.help.size()),
                command.help.data());
}

bool isHelpFlag(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Serves `help` and the help flags alike. --json counts wherever it stands and is taken out before
// args[0] is read as a command name, so `ktsim help --json` and `ktsim --json help` both reach the
// JSON document. With a command named, its help is printed as text.
int help(std::vector<std::string> args, bool json) {
    if (const auto flag = std::find(args.begin(), args.end(), "--json"); flag != args.end()) {
        json = true;
        args.erase(flag);
    }
    if (json && args.empty()) {
        printHelpJson();
        return kExitOk;
    }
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

// The options before the command: --home DIR (or --home=DIR), --json (as
// if given to the command), --version and --help.
struct GlobalOptions {
    bool json = false;
};

// Consumes the global options at the front of `args`; kExitOk to go on.
int takeGlobalOptions(std::vector<std::string>& args, GlobalOptions& global) {
    // Each option is erased once handled, so args[0] is always the next one to look at. The loop
    // ends at the command name or at --help, which stays in place for run() to handle.
    while (!args.empty() && args[0].starts_with("--") && !isHelpFlag(args[0])) {
        const std::string arg = args[0];
        if (arg == "--json") {
            global.json = true;
            args.erase(args.begin());
        } else if (arg == "--home" || arg.starts_with("--home=")) {
            const bool inline_ = arg != "--home";
            if (!inline_ && args.size() < 2) {
                std::fprintf(stderr, "ktsim: option --home needs a value (DIR)\n");
                return kExitUsage;
            }
            // "--home=" is 7 characters long, so "--home=lab" gives "lab".
            const std::string home = inline_ ? arg.substr(7) : args[1];
            if (home.empty()) {
                std::fprintf(stderr, "ktsim: option --home needs a value (DIR)\n");
                return kExitUsage;
            }
            // The directory travels on through the environment, so this has to happen before the
            // command runs. The 1 overwrites a KTSIM_HOME that is already set: the option beats
            // the inherited value, and a second --home beats the first.
            setenv("KTSIM_HOME", home.c_str(), 1);
            args.erase(args.begin(), args.begin() + (inline_ ? 1 : 2));
        } else if (arg == "--version") {
            // Ends the parsing at once: what follows --version is not looked at.
            return kExitVersion;
        } else {
            std::fprintf(stderr, "ktsim: unknown option '%s' (`ktsim --help` lists the options)\n",
                         arg.substr(0, arg.find('=')).c_str());
            return kExitUsage;
        }
    }
    return kExitOk;
}

int run(std::vector<std::string> args) {
    GlobalOptions global;
    if (const int taken = takeGlobalOptions(args, global); taken == kExitVersion) {
        std::printf("ktsim %s\n", KT_VERSION);
        return kExitOk;
    } else if (taken != kExitOk) {
        return taken;
    }
    if (args.empty()) {
        // No command was given, so the overview goes to standard error and standard output stays
        // empty for a script that reads it.
        printOverview(stderr);
        return kExitUsage;
    }
    if (isHelpFlag(args[0]) || args[0] == "help")
        return help({args.begin() + 1, args.end()}, global.json);
    const Command* command = findCommand(args[0]);
    if (command == nullptr) {
        std::fprintf(stderr, "ktsim: unknown command '%s' (`ktsim --help` lists them)\n",
                     args[0].c_str());
        return kExitUsage;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // A help flag before "--" wins over running the command, so adding --help to a command line
    // that would change the machine leaves the machine alone. After "--" the words are plain
    // arguments, and "-h" is one of them.
    for (const std::string& arg : rest) {
        if (arg == "--")
            break;
        if (isHelpFlag(arg)) {
            printCommandHelp(*command);
            return kExitOk;
        }
    }
    // Hands the global flag on as if it had been given to the command. It goes in front of the
    // first "--", because behind it parseOptions() would take it for a positional argument: `set
    // -- -x` becomes `set --json -- -x`. Without a "--", find() answers the end and the flag is
    // appended.
    if (global.json)
        rest.insert(std::find(rest.begin(), rest.end(), "--"), "--json");
    return command->run(*command, rest);
}

// Output that could not be written (a full disk, a closed pipe) is a
// failure: a script must not take a cut-off answer for a whole one.
int finishOutput(int result) {
    // Cleared so that an errno left over from the command is not reported as the reason for a
    // failed write.
    errno = 0;
    // Both checks are needed: fflush() reports on what was still buffered, while ferror()
    // remembers a write that failed earlier, such as a printf() above whose result was not looked
    // at.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return result;
    // Saved before fprintf() can change it. It can still be 0 when only an earlier write failed,
    // and the message then falls back to "write error".
    const int error = errno;
    std::fprintf(stderr, "ktsim: cannot write the output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return kExitFailed;
}

} // namespace

// Answers kExitUsage so that a caller can print the message and leave in one step, with `return
// usageError(...)`.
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
    // run() is finished before finishOutput() starts, so the flush covers everything the command
    // printed. argv[0], the program name, is left out.
    return ktsim::finishOutput(ktsim::run({argv + 1, argv + argc}));
}
