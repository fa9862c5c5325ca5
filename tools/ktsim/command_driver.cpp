// ktsim driver and sensor: values the display driver keeps.
#include "command.h"

#include "platform/sim/admin.h"
#include "platform/sim/faults.h"
#include "platform/sim/state_fields.h"

#include <cstdio>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

bool parseWords(Args texts, std::vector<uint32_t>& words) {
    for (const std::string& text : texts) {
        uint32_t word = 0;
        if (!kt::sim::parseNumber(text, word))
            return false;
        words.push_back(word);
    }
    return true;
}

int get(const Command& command, uint32_t device, Args args) {
    if (args.size() != 1)
        return usageError(command, "driver get takes DEVICE FIELD");
    std::vector<uint32_t> words;
    const int result = report(admin::readDriverField(device, args[0], words));
    if (result == kExitOk) {
        for (size_t i = 0; i < words.size(); ++i)
            std::printf("%s%s", i == 0 ? "" : " ", kt::sim::hexText(words[i]).c_str());
        std::printf("\n");
    }
    return result;
}

int set(const Command& command, uint32_t device, Args args) {
    std::vector<uint32_t> words;
    if (args.size() < 2 || !parseWords(args.subspan(1), words))
        return usageError(command, "driver set takes DEVICE FIELD WORD...");
    return report(admin::writeDriverField(device, args[0], words));
}

int runDriver(const Command& command, Args args) {
    if (args.size() == 1 && args[0] == "fields") {
        for (const kt::sim::StateField& field : kt::sim::stateFields())
            std::printf("%-22.*s %u word%s\n", int(field.name.size()), field.name.data(),
                        field.words, field.words == 1 ? "" : "s");
        return kExitOk;
    }
    if (args.size() < 2)
        return usageError(command, "expected get, set or fields");
    uint32_t device = 0;
    if (const kt::sim::Status found = admin::findDevice(args[1], device); !found.ok())
        return report(found);
    if (args[0] == "get")
        return get(command, device, args.subspan(2));
    if (args[0] == "set")
        return set(command, device, args.subspan(2));
    return usageError(command, "unknown action '" + args[0] + "'");
}

int runSensor(const Command& command, Args args) {
    if (!args.empty() && args[0] == "show")
        return showSensors(command, args.subspan(1));
    uint32_t set = 0;
    if (args.size() < 3 || !kt::sim::parseNumber(args[2], set))
        return usageError(command, "expected set DEVICE SET BYTE... or clear DEVICE SET");
    uint32_t device = 0;
    if (const kt::sim::Status found = admin::findDevice(args[1], device); !found.ok())
        return report(found);
    if (args[0] == "clear" && args.size() == 3)
        return report(admin::clearSensorReading(device, set));
    std::vector<uint32_t> words;
    if (args[0] != "set" || !parseWords(args.subspan(3), words) || words.size() != 10)
        return usageError(command, "sensor set takes DEVICE SET and ten byte values");
    std::vector<uint8_t> reading;
    for (uint32_t word : words) {
        if (word > 0xFF)
            return usageError(command, "sensor readings are bytes (0 to 255)");
        reading.push_back(uint8_t(word));
    }
    return report(admin::setSensorReading(device, set, reading));
}

} // namespace

const Command kDriverCommand = {
    "driver", "get DEVICE FIELD | set DEVICE FIELD WORD... | fields",
    "read and change values the display driver keeps",
    "DEVICE is a device's index in machine.json or its name (\\\\.\\DISPLAY1 or\n"
    "DISPLAY1). FIELD is one of `ktsim driver fields` (the names `ktsim show`\n"
    "uses); set takes exactly as many words as the field holds. For example, make\n"
    "the vertical sync alignment report 7:\n"
    "  ktsim driver set 0 vsyncAlignStatus 7",
    runDriver};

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
