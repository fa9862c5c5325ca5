// ktsim reg: the registry below HKEY_LOCAL_MACHINE.
#include "command.h"
#include "options.h"
#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/machine/trace.h"
#include "platform/sim/registry/registry_names.h"
#include "platform/sim/registry/registry_text.h"

#include <cstdio>
#include <cstring>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

// A key's default value has an empty name, which would leave a hole in the text listing. JSON
// output keeps the empty name as it is.
std::string shownName(const std::string& name) {
    return name.empty() ? "(default)" : name;
}

// A value with its type and bytes, and what they hold: a REG_DWORD's number,
// a REG_SZ's text up to its first NUL, null for other types.
Json valueJson(const kt::sim::RegistryValue& value) {
    namespace reg = kt::platform::reg;
    // "value" starts as null and is replaced further down when the bytes can be read as their type
    // says. The hex in "data" is there in either case.
    Json json{{"name", value.name},
              {"type", {{"value", value.type}, {"name", kt::sim::valueTypeName(value.type)}}},
              {"data", kt::sim::hexBytes(value.data.data(), value.data.size())},
              {"value", nullptr}};
    // A type alone does not fix the length, so a REG_DWORD that is not four bytes long keeps null.
    // The bytes are copied because a byte buffer need not be aligned for a 32-bit read; on a
    // little-endian host 2A 00 00 00 gives 42.
    if (value.type == reg::kTypeDword && value.data.size() == 4) {
        uint32_t number = 0;
        std::memcpy(&number, value.data.data(), 4);
        json["value"] = number;
    } else if (value.type == reg::kTypeSz) {
        const auto* text = reinterpret_cast<const char*>(value.data.data());
        // Stops at the first NUL or at the end of the data, so text stored without a NUL is not
        // read past its end. The bytes 61 62 00 63 give "ab".
        json["value"] = std::string(text, strnlen(text, value.data.size()));
    }
    return json;
}

// Prints the type name before the value in text form, since the same characters could come from
// different types.
int get(const Command& command, const Options& options) {
    const auto& args = options.positional;
    if (args.size() != 2)
        return usageError(command, "reg get takes PATH NAME");
    kt::sim::RegistryValue value;
    const int result = report(admin::getRegistryValue(args[0], args[1], value));
    if (result != kExitOk)
        return result;
    if (options.json()) {
        // The root is stripped, so a key is reported the same way whether or not PATH began with
        // HKLM\.
        Json json{{"key", std::string(kt::sim::withoutRootKey(args[0]))}};
        // Held in a variable for the loop, because items() refers to its object and does not keep
        // a temporary alive.
        const Json fields = valueJson(value);
        for (const auto& [name, field] : fields.items())
            json[name] = field;
        printJson(json);
    } else {
        std::printf("%s %s\n", kt::sim::valueTypeName(value.type).c_str(),
                    kt::sim::formatValue(value.type, value.data).c_str());
    }
    return kExitOk;
}

// Both TYPE and VALUE are settled before the registry is touched, so a mistake in either one
// writes nothing.
int set(const Command& command, const Options& options) {
    const auto& args = options.positional;
    if (args.size() != 4)
        return usageError(command, "reg set takes PATH NAME TYPE VALUE");
    const std::optional<uint32_t> type = kt::sim::parseValueType(args[2]);
    if (!type)
        return usageError(command, "unknown value type '" + args[2] + "' (dword, sz, binary)");
    // How the text is read depends on the type found just above: "10" is a number as dword, two
    // characters as sz and one byte as binary.
    const std::optional<std::vector<uint8_t>> data = kt::sim::encodeValue(*type, args[3]);
    if (!data)
        return usageError(command,
                          "'" + args[3] + "' is not a " + kt::sim::valueTypeName(*type) + " value");
    return report(admin::setRegistryValue(args[0], args[1], *type, *data));
}

// Shows one level: the subkeys by name and the values in full, without going down into the
// subkeys.
int list(const Command& command, const Options& options) {
    const auto& args = options.positional;
    if (args.size() > 1)
        return usageError(command, "reg list takes at most PATH");
    // Without PATH the listing starts at the top, HKEY_LOCAL_MACHINE itself.
    const std::string path = args.empty() ? "" : args[0];
    kt::sim::KeyListing listing;
    const int result = report(admin::listRegistryKey(path, listing));
    if (result != kExitOk)
        return result;
    if (options.json()) {
        Json values = Json::array();
        for (const kt::sim::RegistryValue& value : listing.values)
            values.push_back(valueJson(value));
        printJson({{"key", std::string(kt::sim::withoutRootKey(path))},
                   {"subkeys", listing.subkeys},
                   {"values", values}});
        return kExitOk;
    }
    // The leading word tells the two sorts of line apart, as a subkey and a value may share a
    // name.
    for (const std::string& subkey : listing.subkeys)
        std::printf("key    %s\n", subkey.c_str());
    for (const kt::sim::RegistryValue& value : listing.values)
        std::printf("value  %s  %s  %s\n", shownName(value.name).c_str(),
                    kt::sim::valueTypeName(value.type).c_str(),
                    kt::sim::formatValue(value.type, value.data).c_str());
    return kExitOk;
}

// `delete` is a C++ keyword, so the function goes by another name than the action in kActions. It
// removes one value, not a key.
int remove(const Command& command, const Options& options) {
    if (options.positional.size() != 2)
        return usageError(command, "reg delete takes PATH NAME");
    return report(admin::deleteRegistryValue(options.positional[0], options.positional[1]));
}

struct Action {
    std::string_view name;
    // The action word has been taken off, so positional[0] is PATH here.
    int (*run)(const Command&, const Options&);
};
constexpr Action kActions[] = {{"get", get}, {"set", set}, {"list", list}, {"delete", remove}};

// The action must come first: it is read from args[0] before options are parsed, so `--json list`
// is answered with unknown action '--json'.
int runRegistry(const Command& command, Args args) {
    if (args.empty())
        return usageError(command, "an action is required");
    Options options;
    // Dropping the first word is valid because the empty case has already returned. Options are
    // checked before the action name, so a bad option is reported first.
    if (const int parsed = parseOptions(command, args.subspan(1), {}, options))
        return parsed;
    for (const Action& action : kActions)
        if (args[0] == action.name)
            return action.run(command, options);
    return usageError(command, "unknown action '" + args[0] + "'");
}

} // namespace

// The sample path stands in single quotes because a shell would otherwise swallow its backslashes.
// They are doubled here just for the C++ literal.
const Command kRegistryCommand = {
    "reg",
    "get PATH NAME [--json] | set PATH NAME TYPE VALUE | list [PATH] [--json] | delete PATH NAME",
    "read and change registry values",
    "PATH is a key below HKEY_LOCAL_MACHINE, with or without a leading\n"
    "HKEY_LOCAL_MACHINE\\ or HKLM\\, e.g.\n"
    "  'SYSTEM\\CurrentControlSet\\Control\\Video\\{...}\\0000'\n"
    "Names compare without regard to case. TYPE is dword, sz or binary:\n"
    "  dword   decimal (down to -2147483648) or 0x hex\n"
    "  sz      the text (stored with its NUL)\n"
    "  binary  hex digit pairs, e.g. 'de ad be ef'\n"
    "set creates the key and its parents. These changes are the operator's: they\n"
    "ignore registry faults and are not traced.",
    runRegistry};

} // namespace ktsim
