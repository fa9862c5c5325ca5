// ktsim device: the video-processor device's registers, configuration and
// clock, and the configuration files it takes.
#include "command.h"

#include "platform/sim/admin_device.h"
#include "platform/sim/faults.h"

#include <cstdio>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

int show(const Command& command, Args args) {
    std::string text;
    if (args.empty()) {
        const int result = report(admin::describeDevice(text));
        if (result == kExitOk)
            std::printf("%s", text.c_str());
        return result;
    }
    if (args.size() == 1 && args[0] == "--json") {
        const int result = report(admin::describeDeviceJson(text));
        if (result == kExitOk)
            std::printf("%s\n", text.c_str());
        return result;
    }
    return usageError(command, "device show takes nothing or --json");
}

int set(const Command& command, Args args) {
    uint32_t offset = 0, value = 0;
    if (args.size() != 2 || !kt::sim::parseNumber(args[0], offset) ||
        !kt::sim::parseNumber(args[1], value))
        return usageError(command, "device set takes OFFSET VALUE");
    return report(admin::writeDeviceRegister(offset, value));
}

int makeConfig(const Command& command, Args args) {
    uint32_t mode = 0, size = 0;
    if (args.size() < 3 || args.size() > 4 || !kt::sim::parseNumber(args[0], mode) ||
        !kt::sim::parseNumber(args[1], size))
        return usageError(command, "device make-config takes MODE PAYLOAD-BYTES FILE [NAME]");
    return report(
        admin::writeConfigurationFile(args[2], mode, size, args.size() == 4 ? args[3] : "design"));
}

int runDevice(const Command& command, Args args) {
    if (args.empty() || args[0] == "show")
        return show(command, args.empty() ? args : args.subspan(1));
    if (args[0] == "set")
        return set(command, args.subspan(1));
    if (args[0] == "make-config")
        return makeConfig(command, args.subspan(1));
    return usageError(command, "unknown action '" + args[0] + "'");
}

} // namespace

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
