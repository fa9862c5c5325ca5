// ktsim driver and sensor: values the display driver keeps.
#include "command.h"
#include "options.h"
#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/admin/state_fields.h"
#include "platform/sim/description/faults.h"

#include <cstdio>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

// The ten bytes of a sensor block, in order, for the messages of `sensor set`.
constexpr const char* kSensorBytes[kt::sim::kSensorBytes] = {
    "FPGA",     "LM80 (half degrees)", "fan r0",   "fan r1", "package r0", "package r1", "board r0",
    "board r1", "memory r0",           "memory r1"};

// Joins the names with a comma and a space. The separator goes in front of a name, and only when
// something is already there, so none is left at either end.
std::string fieldNames() {
    std::string names;
    for (const kt::sim::StateField& field : kt::sim::stateFields())
        names += (names.empty() ? "" : ", ") + std::string(field.name);
    return names;
}

// The field by name, or a usage error that lists the names.
const kt::sim::StateField* namedField(const Command& command, const std::string& name,
                                      int& exitCode) {
    // exitCode is written only when the lookup fails. Callers start it at kExitOk and return it
    // when they get a null pointer.
    const kt::sim::StateField* field = kt::sim::findStateField(name);
    if (field == nullptr)
        exitCode = usageError(command, "unknown driver field '" + name +
                                           "'; the fields are: " + fieldNames());
    return field;
}

// runDriver has already resolved `device`. The three positional arguments are `get`, DEVICE and
// FIELD.
int get(const Command& command, const Options& options, uint32_t device) {
    if (options.positional.size() != 3)
        return usageError(command, "driver get takes DEVICE FIELD");
    int exitCode = kExitOk;
    const kt::sim::StateField* field = namedField(command, options.positional[2], exitCode);
    if (field == nullptr)
        return exitCode;
    std::vector<uint32_t> words;
    if (const int result = report(admin::readDriverField(device, field->name, words)))
        return result;
    // JSON gives the words as plain numbers and repeats the device by its index, even when it was
    // asked for by name. The text form below prints them through hexText, separated by spaces on
    // one line.
    if (options.json()) {
        printJson({{"device", device}, {"field", field->name}, {"words", words}});
        return kExitOk;
    }
    for (size_t i = 0; i < words.size(); ++i)
        std::printf("%s%s", i == 0 ? "" : " ", kt::sim::hexText(words[i]).c_str());
    std::printf("\n");
    return kExitOk;
}

int set(const Command& command, const Options& options, uint32_t device) {
    const auto& args = options.positional;
    if (args.size() < 4)
        return usageError(command, "driver set takes DEVICE FIELD WORD...");
    int exitCode = kExitOk;
    const kt::sim::StateField* field = namedField(command, args[2], exitCode);
    if (field == nullptr)
        return exitCode;
    // The action, DEVICE and FIELD come before the words, so five arguments mean two words.
    const size_t given = args.size() - 3;
    // A field is written as a whole: too few words are refused just as too many are, so a partial
    // update means giving the unchanged words again.
    if (given != field->words)
        return usageError(command, "driver field '" + std::string(field->name) + "' holds " +
                                       std::to_string(field->words) + " word" +
                                       (field->words == 1 ? "" : "s") + ", not " +
                                       std::to_string(given));
    // Every word is parsed before the single write, so one bad word leaves the whole field as it
    // was. Messages count words from 1: args[3] is word 1.
    std::vector<uint32_t> words(given);
    for (size_t i = 0; i < given; ++i)
        if (!kt::sim::parseNumber(args[3 + i], words[i]))
            return usageError(command, "word " + std::to_string(i + 1) + " of " +
                                           std::string(field->name) + ", '" + args[3 + i] +
                                           "', is no 32-bit number (decimal, or hex with 0x)");
    return report(admin::writeDriverField(device, field->name, words));
}

// Needs no device, since the list of fields is the same for all of them. The text form prints as
// it goes, while the JSON form collects an array and prints it once after the loop.
int listFields(const Command& command, const Options& options) {
    if (options.positional.size() != 1)
        return usageError(command, "driver fields takes nothing more");
    Json fields = Json::array();
    for (const kt::sim::StateField& field : kt::sim::stateFields()) {
        if (options.json())
            fields.push_back({{"name", field.name}, {"words", field.words}});
        else
            std::printf("%-24.*s %u word%s\n", int(field.name.size()), field.name.data(),
                        field.words, field.words == 1 ? "" : "s");
    }
    if (options.json())
        printJson(fields);
    return kExitOk;
}

int runDriver(const Command& command, Args args) {
    Options options;
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    const auto& words = options.positional;
    // Has to come before the next check, which demands a DEVICE that `fields` does not take.
    if (!words.empty() && words[0] == "fields")
        return listFields(command, options);
    // Once past this test, words[0] is either `get` or `set` and words[1] exists. The lookup and
    // the two-way choice below rely on that.
    if (words.size() < 2 || (words[0] != "get" && words[0] != "set"))
        return usageError(command, "expected get DEVICE FIELD, set DEVICE FIELD WORD... or fields");
    uint32_t device = 0;
    if (const kt::sim::Status found = admin::findDevice(words[1], device); !found.ok())
        return report(found);
    return words[0] == "get" ? get(command, options, device) : set(command, options, device);
}

// `sensor set DEVICE SET B0 ... B9`, each byte checked and named when wrong.
int setSensor(const Command& command, const Options& options) {
    // Checks run from the command line inwards: the set number, the count of bytes, each byte and
    // only then the device. The reading is handed over in one call at the end, so a mistake in the
    // last byte pins nothing.
    const auto& args = options.positional;
    if (args.size() < 3)
        return usageError(command, "sensor set takes DEVICE SET and ten byte values");
    uint32_t set = 0;
    // The parsed number is unsigned, so the upper bound is the only range check needed.
    if (!kt::sim::parseNumber(args[2], set) || set >= kt::sim::kSensorSets)
        return usageError(command, "sensor set '" + args[2] + "' is none of 0 and 1");
    const size_t given = args.size() - 3;
    if (given != kt::sim::kSensorBytes)
        return usageError(command, "sensor set takes ten byte values (FPGA, LM80, fan r0, fan "
                                   "r1, package r0, r1, board r0, r1, memory r0, r1), not " +
                                       std::to_string(given));
    std::vector<uint8_t> reading;
    // Bytes are counted from 0 here, in step with kSensorBytes. If the second value is 256, the
    // message speaks of byte 1, the LM80 one.
    for (size_t i = 0; i < given; ++i) {
        // Parsed at full width and compared with 0xFF before it is narrowed. Cast straight to a
        // byte, 256 would turn into 0 and be accepted.
        uint32_t byte = 0;
        if (!kt::sim::parseNumber(args[3 + i], byte) || byte > 0xFF)
            return usageError(command, "byte " + std::to_string(i) + " (" + kSensorBytes[i] +
                                           "), '" + args[3 + i] + "', is no byte: 0 to 255");
        reading.push_back(uint8_t(byte));
    }
    uint32_t device = 0;
    if (const kt::sim::Status found = admin::findDevice(args[1], device); !found.ok())
        return report(found);
    return report(admin::setSensorReading(device, set, reading));
}

// Takes the same set numbers as setSensor, and like it looks for the device only after the
// arguments have passed.
int clearSensor(const Command& command, const Options& options) {
    const auto& args = options.positional;
    if (args.size() != 3)
        return usageError(command, "sensor clear takes DEVICE SET");
    uint32_t set = 0;
    if (!kt::sim::parseNumber(args[2], set) || set >= kt::sim::kSensorSets)
        return usageError(command, "sensor set '" + args[2] + "' is none of 0 and 1");
    uint32_t device = 0;
    if (const kt::sim::Status found = admin::findDevice(args[1], device); !found.ok())
        return report(found);
    return report(admin::clearSensorReading(device, set));
}

int runSensor(const Command& command, Args args) {
    // `show` is handed on before any options are parsed, because showSensors parses the rest
    // itself. It is recognised only as the first argument, and subspan(1) drops it so that DEVICE
    // comes first.
    if (!args.empty() && args[0] == "show")
        return showSensors(command, args.subspan(1));
    Options options;
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    if (!options.positional.empty() && options.positional[0] == "set")
        return setSensor(command, options);
    if (!options.positional.empty() && options.positional[0] == "clear")
        return clearSensor(command, options);
    return usageError(command,
                      "expected show DEVICE, set DEVICE SET B0 ... B9 or clear DEVICE SET");
}

} // namespace

// The doubled backslashes are C++ escapes: the help prints the device name as \\.\DISPLAY1.
const Command kDriverCommand = {
    "driver", "get DEVICE FIELD [--json] | set DEVICE FIELD WORD... | fields [--json]",
    "read and change values the display driver keeps",
    "DEVICE is a device's index in machine.json or its name (\\\\.\\DISPLAY1 or\n"
    "DISPLAY1). FIELD is one of `ktsim driver fields` (the names `ktsim show`\n"
    "uses); set takes exactly as many words as the field holds. For example, make\n"
    "the vertical sync alignment report 7:\n"
    "  ktsim driver set 0 verticalSyncAlignStatus 7",
    runDriver};

// `set` takes raw bytes while `show` prints converted values, so the numbers can differ. An LM80
// byte of 90, in half degrees, stands for 45 degrees Celsius.
const Command kSensorCommand = {
    "sensor", "show DEVICE [--json] | set DEVICE SET B0 ... B9 | clear DEVICE SET",
    "show, pin or free the sensor readings",
    "The driver answers the sensor block of sensor set SET (0 or 1) from a thermal\n"
    "model: temperatures that rise after power-on and with the board's load, fans\n"
    "that follow the package temperature. show prints both sets in degrees Celsius\n"
    "and RPM. set pins the ten raw bytes it answers instead (FPGA, LM80 in half\n"
    "degrees, fan r0, fan r1, package r0, r1, board r0, r1, memory r0, r1);\n"
    "clear goes back to the model.",
    runSensor};

} // namespace ktsim
