// ktsim device: the video-processor device's registers, configuration and
// clock, and the configuration files it takes.
#include "command.h"
#include "options.h"

#include "platform/sim/admin/admin_device.h"
#include "platform/sim/description/faults.h"
#include "platform/sim/device/configuration_data.h"

#include <cstdio>
#include <string>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

// Runs for a bare `device` as well as for `device show`. The action word counts as a positional
// argument, so one is the most that can be given.
int show(const Command& command, const Options& options) {
    if (options.positional.size() > 1)
        return usageError(command, "device show takes nothing or --json");
    std::string text;
    const int result =
        report(options.json() ? admin::describeDeviceJson(text) : admin::describeDevice(text));
    // The text is printed only when the describe call succeeded. The JSON form gets its final
    // newline here, while the plain text is printed exactly as it was built. It goes in as an
    // argument rather than as the format, so a percent sign in it stays literal.
    if (result == kExitOk)
        std::printf(options.json() ? "%s\n" : "%s", text.c_str());
    return result;
}

int set(const Command& command, const Options& options) {
    const auto& args = options.positional;
    // args[0] is the word `set` itself, which puts OFFSET at args[1] and VALUE at args[2]. Both
    // are parsed before the register is written, so a bad VALUE leaves the device untouched.
    if (args.size() != 3)
        return usageError(command, "device set takes OFFSET VALUE");
    uint32_t offset = 0, value = 0;
    if (const int parsed = parseNumberArgument(command, "register offset", args[1], offset))
        return parsed;
    if (const int parsed = parseNumberArgument(command, "register value", args[2], value))
        return parsed;
    return report(admin::writeDeviceRegister(offset, value));
}

int makeConfig(const Command& command, const Options& options) {
    const auto& args = options.positional;
    // The count includes the action word: four without NAME, five with it.
    if (args.size() < 4 || args.size() > 5)
        return usageError(command, "device make-config takes MODE PAYLOAD-BYTES FILE [NAME]");
    uint32_t mode = 0, size = 0;
    if (const int parsed = parseNumberArgument(command, "mode", args[1], mode))
        return parsed;
    if (const int parsed = parseNumberArgument(command, "payload size", args[2], size))
        return parsed;
    // A null name marks a mode the configuration format does not know. This test and the size
    // limit below come before the write, so a refused request creates no file.
    if (kt::sim::configdata::modeName(mode) == nullptr)
        return usageError(command, "MODE is 1 (VeviVuzor) or 2 (Stereo), not " + args[1]);
    // The limit is inclusive: a payload of exactly kMaxPayloadBytes is accepted.
    if (size > kt::sim::configdata::kMaxPayloadBytes)
        return usageError(command, "PAYLOAD-BYTES is at most " +
                                       std::to_string(kt::sim::configdata::kMaxPayloadBytes));
    return report(
        admin::writeConfigurationFile(args[3], mode, size, args.size() == 5 ? args[4] : "design"));
}

// Parses the options once and hands the result to the action named by the first positional
// argument. Each action then checks its own argument count.
int runDevice(const Command& command, Args args) {
    Options options;
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    const auto& words = options.positional;
    // The test for no words must come first, because it keeps words[0] from being read on an empty
    // list.
    if (words.empty() || words[0] == "show")
        return show(command, options);
    if (words[0] == "set")
        return set(command, options);
    if (words[0] == "make-config")
        return makeConfig(command, options);
    return usageError(command, "unknown action '" + words[0] + "'");
}

} // namespace

// The action words in these texts are matched literally in runDevice, so a new action has to be
// added in both places.
const Command kDeviceCommand = {
    "device",
    "[show [--json] | set OFFSET VALUE | make-config MODE PAYLOAD-BYTES FILE [NAME]]",
    "the video-processor device: mode, timing, shutter phase, clock, configuration",
    "show       the device as a person reads it: the mode bits of the control\n"
    "           register, the timing registers in pixels and lines, the shutter\n"
    "           phase, the clock generator's band, the configuration last\n"
    "           loaded, the serial word and the virtual clock (--json: all of it\n"
    "           as JSON). Looking never changes the device.\n"
    "set        writes a register of the window (offset from the window's start),\n"
    "           as a program that mapped it would.\n"
    "make-config writes a configuration file for MODE (1 VeviVuzor, 2 stereo) with\n"
    "           PAYLOAD-BYTES of design data: a 100-byte header, then the frame the\n"
    "           device checks (sync, version, mode, length, name, data, CRC-32).\n"
    "Each home has one sample per mode in obx/, named by the registry values\n"
    "\"FPGAFile\" under System\\CurrentControlSet\\Services\\kbObx\\VeviVuzor and\n"
    "...\\Stereo. Faults: obx=absent, obx=map-fail, obx=unmap-fail,\n"
    "obx=status-drop:K, obx=done-never (see `ktsim fault`).",
    runDevice,
};

} // namespace ktsim
