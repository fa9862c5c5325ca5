/*
 * Sorts a command's arguments into positional ones and options. parseOptions() walks them once,
 * looks each option up in the command's specs and records it in the Options object, which has()
 * and value() then search by name. The first mistake is reported through usageError() and ends the
 * walk, so the object may be half filled when the answer is not kExitOk.
 */
#include "options.h"

#include "platform/sim/description/faults.h"

#include <algorithm>

namespace ktsim {
namespace {

constexpr OptionSpec kJson{"--json", ""};

const OptionSpec* findSpec(std::span<const OptionSpec> specs, std::string_view name) {
    if (name == kJson.name)
        return &kJson;
    for (const OptionSpec& spec : specs)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

// A negative number is an argument, not an option.
bool looksLikeOption(const std::string& arg) {
    // A lone "-" and "-5" are arguments; "-x" and "--" count as options.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

} // namespace

bool Options::has(std::string_view name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& option) { return option.first == name; });
}

// A flag that was given answers an empty string, not nullopt.
std::optional<std::string> Options::value(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [option, value] : given_)
        if (option == name)
            found = value;
    return found;
}

int parseOptions(const Command& command, Args args, std::span<const OptionSpec> specs,
                 Options& options) {
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyPositional || !looksLikeOption(arg)) {
            options.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // Without a '=', equals is npos and substr() takes the whole argument.
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = findSpec(specs, name);
        if (spec == nullptr)
            return usageError(command, "unknown option '" + name + "'");
        if (spec->valueName.empty()) {
            if (equals != std::string::npos)
                return usageError(command, name + " takes no value");
            options.given_.emplace_back(name, "");
            continue;
        }
        if (equals != std::string::npos) {
            // Cuts at the first '=' only: "--opt=a=b" gives "a=b", and "--opt=" gives an empty
            // value.
            options.given_.emplace_back(name, arg.substr(equals + 1));
            continue;
        }
        if (i + 1 == args.size())
            return usageError(command, "option " + name + " needs a value (" +
                                           std::string(spec->valueName) + ")");
        // Takes the next argument whatever it looks like and steps over it, so "-5" or even "--"
        // can be a value.
        options.given_.emplace_back(name, args[++i]);
    }
    return kExitOk;
}

int parseNumberArgument(const Command& command, std::string_view what, const std::string& text,
                        uint32_t& number) {
    if (kt::sim::parseNumber(text, number))
        return kExitOk;
    return usageError(command, "'" + text + "' is no " + std::string(what) +
                                   " (a number: decimal, or hex with 0x)");
}

} // namespace ktsim
