// ktsim setting: the board driver's settings (the settings key and the chip
// keys below the board's driver key) by name, in their own kinds: integers,
// floats, sample positions and matrices, never as raw registry bytes.
#include "command.h"
#include "options.h"
#include "output.h"

#include "kt/zant/settings_store.h"
#include "platform/sim/admin/admin.h"
#include "platform/sim/description/faults.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;
namespace reg = kt::platform::reg;
using kt::zant::SettingKind;
using kt::zant::SettingScope;
using kt::zant::SettingSource;
using kt::zant::ZantSetting;

// Ties a setting kind to the words used for it in messages, listings and JSON, so the wording is
// kept in one place.
struct KindText {
    SettingKind kind;
    // Also printed as "kind" in JSON, so a change here is seen by programs that read the output.
    const char* name;
    // Goes before `name` in messages, as in "an integer array".
    const char* article;
    const char* what; // for error messages: "'x' is not <what>"
};
// For the two array kinds the last text describes a single element, because parseValue complains
// about the one element it could not read. The first row is also what kindText falls back on.
constexpr KindText kKindTexts[] = {
    {SettingKind::Integer, "integer", "an", "an unsigned 32-bit integer (decimal or 0x hex)"},
    {SettingKind::Float, "float", "a", "a number"},
    {SettingKind::IntegerArray, "integer array", "an",
     "an unsigned 32-bit integer (decimal or 0x hex)"},
    {SettingKind::FloatArray, "matrix", "a", "a number"},
};

// A kind without a row gets the integer texts, so a new SettingKind needs its own row or it will
// be described wrongly. The reference points into the static table and stays valid.
const KindText& kindText(SettingKind kind) {
    for (const KindText& text : kKindTexts)
        if (text.kind == kind)
            return text;
    return kKindTexts[0];
}

// The switch has no default, which lets a compiler warn when a scope is added but not named here.
// The empty string after it covers values outside the enumeration.
const char* scopeName(SettingScope scope) {
    switch (scope) {
    case SettingScope::Board:
        return "board";
    case SettingScope::PerChip:
        return "chip";
    case SettingScope::None:
        return "driver";
    }
    return "";
}

// Decides more than the wording: how many elements parseValue expects, whether JSON gets an array,
// and whether `set` stores binary data or a dword.
bool isArray(const ZantSetting& setting) {
    return setting.kind == SettingKind::IntegerArray || setting.kind == SettingKind::FloatArray;
}

// defaultSize counts bytes and each element takes four, so a matrix of 16 numbers has 64 bytes and
// 64 / 4 = 16. Called for arrays; single values are counted as one elsewhere.
uint32_t elementCount(const ZantSetting& setting) {
    return setting.defaultSize / 4;
}

// A single value keeps its default in defaultWord, an array keeps it behind the defaultWords
// pointer. The second return copies a range given by two pointers; it does not make a list of two
// elements.
std::vector<uint32_t> defaultWords(const ZantSetting& setting) {
    if (!isArray(setting))
        return {setting.defaultWord};
    return {setting.defaultWords, setting.defaultWords + elementCount(setting)};
}

// --- options ---------------------------------------------------------------------

struct SettingOptions {
    std::vector<std::string> positional;
    // Kept empty when --chip is left out, because chipFor must tell "not given" from an explicit
    // 0.
    std::optional<uint32_t> chip;
    bool json = false;
};

// An empty result means stop and return exitCode, which has been set by then. With a result,
// exitCode is kExitOk.
std::optional<SettingOptions> parseSettingOptions(const Command& command, Args args,
                                                  int& exitCode) {
    static constexpr OptionSpec kSpecs[] = {{"--chip", "N"}};
    Options options;
    if ((exitCode = parseOptions(command, args, kSpecs, options)) != kExitOk)
        return std::nullopt;
    SettingOptions parsed{options.positional, std::nullopt, options.json()};
    if (const std::optional<std::string> chip = options.value("--chip")) {
        uint32_t number = 0;
        // Checks just that the text is a number. Whether the board has such a chip is found out
        // later in boardDriverKey, which reads the machine.
        if (!kt::sim::parseNumber(*chip, number)) {
            exitCode =
                usageError(command, "--chip takes a chip index (0, 1, ...), not '" + *chip + "'");
            return std::nullopt;
        }
        parsed.chip = number;
    }
    return parsed;
}

// --- where a setting lives -----------------------------------------------------------

// The driver key of the machine's first board, once `chip` is one of its
// chips (as a device index is checked against the machine's devices).
kt::sim::Status boardDriverKey(uint32_t chip, std::string& key) {
    kt::sim::Machine machine;
    if (kt::sim::Status read = admin::readMachine(machine); !read.ok())
        return read;
    // The first board decides. If the chip index is too high for it, the search ends with a
    // failure and does not go on to a second board.
    for (const kt::sim::DeviceDescription& device : machine.devices)
        if (device.kind == kt::sim::AdapterKind::Board) {
            // Indices start at 0, so with 2 chips 1 passes and 2 is refused. A board with no chips
            // refuses even the chip 0 that is used when --chip is left out.
            if (chip >= device.chips)
                return kt::sim::Status::failure("no chip " + std::to_string(chip) +
                                                " (the board has " + std::to_string(device.chips) +
                                                ")");
            key = device.driverKey;
            return kt::sim::Status::success();
        }
    return kt::sim::Status::failure("the machine has no board (`ktsim show` lists its devices)");
}

// For chip 1 a per-chip setting lives in the subkey PerChipState1 of the settings key. For other
// scopes the chip is ignored and the settings key itself is the answer.
std::string keyOf(const std::string& driverKey, const ZantSetting& setting, uint32_t chip) {
    std::string key = driverKey + "\\Corvalt";
    if (setting.scope == SettingScope::PerChip)
        key += "\\PerChipState" + std::to_string(chip);
    return key;
}

// `partial` is never true without `stored`, which lets readers of these flags test partial first.
struct Reading {
    std::vector<uint32_t> words; // float rows as bit patterns
    bool stored = false;         // else the default
    bool partial = false;        // a shorter array: its own elements, then defaults
};

// What the library reads: the same substitution rules, over the default.
kt::sim::Status readSetting(const std::string& key, const ZantSetting& setting, Reading& reading) {
    // An optional inside a status keeps two cases apart: a failed lookup ends the read, while a
    // value that is not there is normal and leads to the default.
    std::optional<kt::sim::RegistryValue> value;
    if (kt::sim::Status found = admin::findRegistryValue(key, setting.valueName, value);
        !found.ok())
        return found;
    // The defaults go in first, as decoding writes over them and the vector's size sets the size
    // of the output. A shorter stored array then leaves the defaults in the tail.
    reading.words = defaultWords(setting);
    // A view of the same memory as bytes, not a copy, so reading.words must not be resized while
    // `out` is in use.
    std::span<uint8_t> out(reinterpret_cast<uint8_t*>(reading.words.data()),
                           4 * reading.words.size());
    // The two calls keep an empty optional from being dereferenced. For a missing value the
    // decoder is told so, with no type and no data.
    const SettingSource source =
        value ? kt::zant::decodeStoredSetting(setting, true, value->type, value->data, out)
              : kt::zant::decodeStoredSetting(setting, false, reg::kTypeNone, {}, out);
    reading.stored = source == SettingSource::Stored;
    // The value is looked at just when it was the source, so && must keep this order. A 64-byte
    // matrix stored with 40 bytes is partial: 10 numbers of its own, then 6 defaults.
    reading.partial = reading.stored && value->data.size() < out.size();
    return kt::sim::Status::success();
}

// --- values as text and JSON -------------------------------------------------------------

std::string floatText(uint32_t bits) {
    // The word holds the float's bit pattern, so it is copied and not converted; a conversion
    // would turn 0x40200000 into about a billion instead of 2.5.
    float value = 0;
    std::memcpy(&value, &bits, 4);
    char text[32];
    // Without a precision to_chars writes the shortest text that reads back as the same float, so
    // `set` can take what `get` printed. It adds no NUL, hence the end pointer below.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Elements of an integer array are shown as eight hex digits and single integers as decimal: 255
// is 0x000000FF in an array and 255 by itself.
std::string elementText(SettingKind kind, uint32_t word) {
    if (kind == SettingKind::Float || kind == SettingKind::FloatArray)
        return floatText(word);
    if (kind == SettingKind::IntegerArray) {
        // Sixteen bytes hold "0x", eight digits and the NUL with room to spare.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", word);
        return text;
    }
    return std::to_string(word);
}

// A matrix is four rows of four, one per line, or separated by "; " when
// `oneLine`; other values are their elements separated by spaces.
std::string valueText(const ZantSetting& setting, const std::vector<uint32_t>& words,
                      bool oneLine) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // In a matrix the elements at 4, 8 and 12 begin a new row. Nothing goes before the first
        // element, so the text has no separator at either end.
        if (i != 0)
            text += setting.kind == SettingKind::FloatArray && i % 4 == 0 ? (oneLine ? "; " : "\n")
                                                                          : " ";
        text += elementText(setting.kind, words[i]);
    }
    return text;
}

Json elementJson(SettingKind kind, uint32_t word) {
    if (kind == SettingKind::Float || kind == SettingKind::FloatArray) {
        float value = 0;
        std::memcpy(&value, &word, 4);
        if (!std::isfinite(value))
            return nullptr; // JSON has no infinity or NaN
        // Goes through the short text on purpose: widening the float 0.1 straight to double would
        // show as 0.10000000149011612, whereas reading "0.1" gives 0.1.
        return Json(std::stod(floatText(word)));
    }
    return word;
}

// The shape follows the kind: a bare element for a single value, a flat array for integers and an
// array of rows for a matrix.
Json valueJson(const ZantSetting& setting, const std::vector<uint32_t>& words) {
    if (!isArray(setting))
        return elementJson(setting.kind, words[0]);
    Json rows = Json::array();
    Json current = Json::array();
    for (size_t i = 0; i < words.size(); ++i) {
        current.push_back(elementJson(setting.kind, words[i]));
        // A matrix row is moved to `rows` when it has four elements, so 16 words give four rows
        // and leave `current` empty. Elements of an incomplete last row would not appear, so the
        // count has to be a multiple of four.
        if (setting.kind == SettingKind::FloatArray && current.size() == 4) {
            rows.push_back(current);
            current = Json::array();
        }
    }
    return setting.kind == SettingKind::FloatArray ? rows : current;
}

// The default comes from the table, whatever the registry holds, and has the same shape as the
// value, so the two can be compared directly.
Json settingJson(uint32_t row, const ZantSetting& setting, const std::string& key,
                 const Reading& reading) {
    return Json{{"row", row},
                {"name", setting.valueName},
                {"kind", kindText(setting.kind).name},
                {"scope", scopeName(setting.scope)},
                {"key", key},
                {"value", valueJson(setting, reading.words)},
                {"default", valueJson(setting, defaultWords(setting))},
                {"stored", reading.stored},
                {"partial", reading.partial}};
}

// --- parsing values ---------------------------------------------------------------------

bool parseFloatBits(std::string_view text, uint32_t& bits) {
    // Reads the whole text as one float and hands back its bit pattern. from_chars ignores the
    // locale, so the decimal sign is a point everywhere; it takes no leading plus sign.
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters, as in "2.5x", which from_chars alone would read as
    // 2.5. A number too large for a float, such as 1e50, sets the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    std::memcpy(&bits, &value, 4);
    return true;
}

// Lets a value come as one quoted argument or as several: "1, 2;3" and the three words 1 2 3 give
// the same list. An element never runs on from one argument into the next.
std::vector<std::string> splitElements(const std::vector<std::string>& args) {
    std::vector<std::string> elements;
    for (const std::string& arg : args) {
        std::string current;
        // The added space acts as a separator after the last element, so it is stored by the same
        // branch as the others.
        for (char c : arg + " ") {
            if (c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\n') {
                // Two separators in a row, as in ", ", leave nothing between them, and that must
                // not count as an element.
                if (!current.empty())
                    elements.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
    }
    return elements;
}

// The words VALUE stands for, or an error that says what was expected.
std::optional<std::vector<uint32_t>>
parseValue(const ZantSetting& setting, const std::vector<std::string>& args, std::string& error) {
    const std::vector<std::string> elements = splitElements(args);
    const uint32_t count = isArray(setting) ? elementCount(setting) : 1;
    const KindText& kind = kindText(setting.kind);
    // The count is checked before any element is read, and must be exact: a matrix given 15
    // numbers is refused with "a matrix of 16 elements; got 15 element(s)". No defaults are filled
    // in.
    if (elements.size() != count) {
        error = std::string(setting.valueName) + " is " +
                (isArray(setting) ? std::string(kind.article) + " " + kind.name + " of " +
                                        std::to_string(count) + " elements"
                                  : "one " + std::string(kind.name)) +
                "; got " + std::to_string(elements.size()) + " element(s)";
        return std::nullopt;
    }
    std::vector<uint32_t> words(count);
    // Both kinds of number end up as 32-bit words: floats as bit patterns, integers as they are.
    const bool floats =
        setting.kind == SettingKind::Float || setting.kind == SettingKind::FloatArray;
    for (size_t i = 0; i < count; ++i) {
        const bool parsed = floats ? parseFloatBits(elements[i], words[i])
                                   : kt::sim::parseNumber(elements[i], words[i]);
        // The first bad element ends the parse and is quoted in the message. The words read so far
        // are dropped, so a value is taken whole or not at all.
        if (!parsed) {
            error = "'" + elements[i] + "' is not " + kind.what + " (" + setting.valueName +
                    " is " + kind.article + " " + kind.name + " setting)";
            return std::nullopt;
        }
    }
    return words;
}

// --- the actions --------------------------------------------------------------------------

// The named row, or a usage error.
const ZantSetting* namedSetting(const Command& command, const std::string& name, uint32_t& row,
                                int& exitCode) {
    // On success exitCode is left alone, so callers set it to kExitOk beforehand. The row number
    // comes from the same lookup.
    const ZantSetting* setting = kt::zant::findSetting(name.c_str(), &row);
    if (setting == nullptr)
        exitCode = usageError(command, "unknown setting '" + name +
                                           "' (`ktsim setting list` names all of them)");
    return setting;
}

// --chip only for per-chip settings; chip 0 when left out.
bool chipFor(const Command& command, const ZantSetting& setting, const SettingOptions& options,
             uint32_t& chip, int& exitCode) {
    // Even `--chip 0` is refused for a setting without chips, so nobody believes they changed one
    // chip when the whole board was meant. `list` does not come through here, as it mixes both
    // sorts.
    if (options.chip && setting.scope != SettingScope::PerChip) {
        exitCode = usageError(command, std::string(setting.valueName) +
                                           " is a board-wide setting: --chip does not apply");
        return false;
    }
    chip = options.chip.value_or(0);
    return true;
}

// Checks what the command line alone can tell, then finds the board, then reads the registry, so
// the simplest mistake is reported first.
int get(const Command& command, const SettingOptions& options) {
    if (options.positional.size() != 1)
        return usageError(command, "setting get takes NAME");
    int exitCode = kExitOk;
    uint32_t row = 0;
    uint32_t chip = 0;
    const ZantSetting* setting = namedSetting(command, options.positional[0], row, exitCode);
    // The null test must stand first, because chipFor is given the setting by reference. Whichever
    // test fails has put its code into exitCode.
    if (setting == nullptr || !chipFor(command, *setting, options, chip, exitCode))
        return exitCode;
    std::string driverKey;
    if (kt::sim::Status found = boardDriverKey(chip, driverKey); !found.ok())
        return report(found);
    const std::string key = keyOf(driverKey, *setting, chip);
    Reading reading;
    if (kt::sim::Status read = readSetting(key, *setting, reading); !read.ok())
        return report(read);
    // The text form prints a matrix over four lines, and says nothing about whether the value is
    // stored or the default. JSON has both flags.
    if (options.json)
        printJson(settingJson(row, *setting, key, reading));
    else
        std::printf("%s\n", valueText(*setting, reading.words, false).c_str());
    return kExitOk;
}

// Needs a name and at least one word of value. --json is refused, as there is no result to print.
int set(const Command& command, const SettingOptions& options) {
    if (options.positional.size() < 2 || options.json)
        return usageError(command, "setting set takes NAME VALUE");
    int exitCode = kExitOk;
    uint32_t row = 0;
    uint32_t chip = 0;
    const ZantSetting* setting = namedSetting(command, options.positional[0], row, exitCode);
    if (setting == nullptr || !chipFor(command, *setting, options, chip, exitCode))
        return exitCode;
    std::string error;
    // Everything after NAME belongs to the value. The size test above makes sure that begin() + 1
    // is within the list.
    const std::optional<std::vector<uint32_t>> words =
        parseValue(*setting, {options.positional.begin() + 1, options.positional.end()}, error);
    if (!words)
        return usageError(command, error);
    // The value has been fully parsed by now, so nothing is written for a bad one.
    std::string driverKey;
    if (kt::sim::Status found = boardDriverKey(chip, driverKey); !found.ok())
        return report(found);
    std::vector<uint8_t> bytes(4 * words->size());
    // Copies the words in the host's byte order, the same layout readSetting lays over its words.
    // On a little-endian host 2.5 is 0x40200000 and becomes 00 00 20 40.
    std::memcpy(bytes.data(), words->data(), bytes.size());
    // A single float is stored as a dword too, holding its bit pattern, so `reg get` shows it as a
    // number that looks nothing like the float.
    return report(admin::setRegistryValue(keyOf(driverKey, *setting, chip), setting->valueName,
                                          isArray(*setting) ? reg::kTypeBinary : reg::kTypeDword,
                                          bytes));
}

// Uses one chip for the whole table: per-chip rows show that chip's values, and for the others
// keyOf ignores it. --chip is therefore accepted here, unlike in get for a board-wide setting.
int list(const Command& command, const SettingOptions& options) {
    if (!options.positional.empty())
        return usageError(command, "setting list takes no NAME");
    const uint32_t chip = options.chip.value_or(0);
    std::string driverKey;
    // The board is looked up and the chip checked once, before the heading is printed, so a
    // failure leaves no stray heading.
    if (kt::sim::Status found = boardDriverKey(chip, driverKey); !found.ok())
        return report(found);
    Json all = Json::array();
    if (!options.json)
        std::printf("row name                            kind          where  source  value\n");
    // A failed read ends the listing. Text rows printed up to then remain, while JSON prints
    // nothing, as its array is written after the loop.
    for (uint32_t row = 0; row < kt::zant::kSettingCount; ++row) {
        const ZantSetting& setting = kt::zant::zantSettingTable[row];
        // Worked out anew for each row, because neighbouring settings may differ in scope.
        const std::string key = keyOf(driverKey, setting, chip);
        Reading reading;
        if (kt::sim::Status read = readSetting(key, setting, reading); !read.ok())
            return report(read);
        if (options.json) {
            all.push_back(settingJson(row, setting, key, reading));
            continue;
        }
        // `partial` is asked first, since a partial value is also stored and would otherwise be
        // marked "set".
        const char* mark = reading.partial ? "partial" : reading.stored ? "set" : "default";
        // The column widths match the heading above the loop. Matrices are put on one line, so
        // that a setting takes one row.
        std::printf("%2u  %-31s %-13s %-6s %-7s %s", row, setting.valueName,
                    kindText(setting.kind).name, scopeName(setting.scope), mark,
                    valueText(setting, reading.words, true).c_str());
        // Shown just for stored values. For the others the value already is the default and would
        // be printed twice.
        if (reading.stored)
            std::printf("  (default %s)", valueText(setting, defaultWords(setting), true).c_str());
        std::printf("\n");
    }
    if (options.json)
        printJson(all);
    return kExitOk;
}

struct Action {
    std::string_view name;
    // Takes SettingOptions, so the chip has been turned into a number before an action runs.
    int (*run)(const Command&, const SettingOptions&);
};
constexpr Action kActions[] = {{"get", get}, {"set", set}, {"list", list}};

// Works like runRegistry: the action is the first word and the options follow it. A bad --chip is
// reported before an unknown action, because the options are parsed first.
int runSetting(const Command& command, Args args) {
    if (args.empty())
        return usageError(command, "an action is required");
    int exitCode = kExitOk;
    const std::optional<SettingOptions> options =
        parseSettingOptions(command, args.subspan(1), exitCode);
    if (!options)
        return exitCode;
    for (const Action& action : kActions)
        if (args[0] == action.name)
            return action.run(command, *options);
    return usageError(command, "unknown action '" + args[0] + "'");
}

} // namespace

// The counts 42 and 6 are written into the text, whereas the code goes by kSettingCount and
// defaultSize. A change to the settings table needs these words changed by hand.
const Command kSettingCommand = {
    "setting",
    "get NAME [--chip N] [--json] | set NAME VALUE [--chip N] | list [--chip N] [--json]",
    "read and change the board driver's settings by name",
    "The settings the board's driver reads from its settings key (Corvalt,\n"
    "below the driver key of the machine's first board), one chip's settings\n"
    "from that chip's key (PerChipState<N>, --chip N, chip 0 when left out).\n"
    "Values are shown and taken in their kind:\n"
    "  integer        decimal, or 0x hex\n"
    "  float          a number, e.g. 2.5\n"
    "  integer array  the 6 sample-position words, e.g. '0x33393993 0x11A4417A ...'\n"
    "  matrix         16 numbers, row by row; printed as four rows of four\n"
    "Array elements are separated by spaces, commas or semicolons, in one\n"
    "argument or several. A missing value reads as its default, as the library\n"
    "reads it. list shows all 42 with value and default; --json prints JSON.\n"
    "set writes the value as the library does (REG_DWORD, or REG_BINARY for\n"
    "arrays), creating the key if needed; an unknown name or a value of the\n"
    "wrong kind writes nothing. Like `reg`, these changes are the operator's:\n"
    "they ignore registry faults and are not traced. Examples:\n"
    "  ktsim setting set StereoFocalDistance 2.5\n"
    "  ktsim setting get PreMatrix --chip 1",
    runSetting};

} // namespace ktsim
