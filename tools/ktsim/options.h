// Command-line options as every ktsim command reads them: `--opt value` and
// `--opt=value`, flags anywhere among the positional arguments, `--` before
// positional arguments that start with a dash. Every command also knows
// `--json` (see output.h).
#pragma once

#include "command.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ktsim {

struct OptionSpec {
    std::string_view name;      // "--chip"
    std::string_view valueName; // "N"; empty for a flag
};

class Options {
public:
    std::vector<std::string> positional;

    bool has(std::string_view name) const;
    // The value given for an option, if it was given (the last one wins).
    std::optional<std::string> value(std::string_view name) const;
    bool json() const { return has("--json"); }

private:
    friend int parseOptions(const Command&, Args, std::span<const OptionSpec>, Options&);
    std::vector<std::pair<std::string, std::string>> given_;
};

// Parses `args` against the command's options (and --json). On wrong usage
// (an unknown option, an option without its value, a flag with one) prints
// what is wrong and answers kExitUsage; otherwise kExitOk.
int parseOptions(const Command& command, Args args, std::span<const OptionSpec> specs,
                 Options& options);

// A 32-bit number (decimal or 0x hex) for an option or argument; a usage
// error that names `what` otherwise.
int parseNumberArgument(const Command& command, std::string_view what, const std::string& text,
                        uint32_t& number);

} // namespace ktsim
