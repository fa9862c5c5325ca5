/*
 * Reads, drives and resets the simulated video-processor device through its shared state file. The
 * viewing functions work on a private copy: readDeviceState fills it, then small decoders turn raw
 * register words into timings, a clock band and names, which end up as text or JSON. Changes go to
 * the live shared state instead, between lockDevice and unlockDevice, so that running programs see
 * them. Configuration files are a separate path that only builds bytes and writes them to disk.
 */
#include "platform/sim/admin/admin_device.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/device/configuration_data.h"
#include "platform/sim/device/device_state_file.h"
#include "platform/sim/device/video_processor.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/sim_machine.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace kt::sim::admin {
namespace {

using Json = nlohmann::ordered_json;

// The returned path is meaningful only when `status` is ok, so callers test that first. A home
// that cannot be found is never passed on to ensureHome.
std::string homeOrEmpty(Status& status) {
    std::string home;
    status = findHome(home);
    if (status.ok())
        status = ensureHome(home);
    return home;
}

// Takes the whole control register as well as a bare mode: the mask keeps the two low bits, so the
// index stays within the four names.
const char* modeText(uint32_t mode) {
    static const char* const names[] = {"disabled", "VeviVuzor", "stereo", "3 (no mode)"};
    return names[mode & 3];
}

// The timing registers back in pixels and lines.
struct DecodedTiming {
    uint32_t active, frontPorch, syncWidth, backPorch, total;
};

// A back porch of 256 or more sets bit 16 of the porch word, and the stereo
// timing then also sets bit 7 of it: that bit belongs to no front porch.
constexpr uint32_t kPorchFoldFrom = 0x10000, kPorchFoldTo = 0x80;

// Example: front porch 16 and back porch 300 give 0x12C10, and the stereo timing makes that
// 0x12C90. Bit 16 is set, so 0x90 loses bit 7 and reads as 16 again. Without this step the front
// porch and the total would both be 128 too large.
uint32_t horizontalFrontPorch(uint32_t porches) {
    const uint32_t front = porches & 0xFF;
    return (porches & kPorchFoldFrom) != 0 ? front & ~kPorchFoldTo : front;
}

// The back porch is everything above the low byte, not just one more byte: 0x12C90 >> 8 is 300.
// The mask on the sync word drops bits 14 and 15, which describeDevice shows as the two
// polarities.
DecodedTiming horizontalOf(const DeviceRegisters& r) {
    const uint32_t front = horizontalFrontPorch(r.hPorches), back = r.hPorches >> 8,
                   sync = r.hSync & 0x3FFF;
    return {r.hActive, front, sync, back, r.hActive + front + sync + back};
}

// No bit folds into the front porch here, so the low byte is taken as it is. The sync word carries
// bits 8, 9 and 11 besides the width: 0x0B06 reads as 6 lines.
DecodedTiming verticalOf(const DeviceRegisters& r) {
    const uint32_t front = r.vPorches & 0xFF, back = r.vPorches >> 8, sync = r.vSync & ~0x0B00u;
    return {r.vActive, front, sync, back, r.vActive + front + sync + back};
}

// The clock generator's band, from the data of index 0x12 (2 log2 k).
const char* bandText(const ClockGenerator& clock) {
    // Has to come before the switch: a register still at 0 would otherwise be reported as the high
    // band, for which 0 is a real setting.
    if (clock.writes == 0)
        return "not programmed";
    switch (clock.registers[0x12]) {
    case 0:
        return "high (factor 1)";
    case 2:
        return "middle (factor 2)";
    case 4:
        return "low (factor 4)";
    default:
        return "unknown";
    }
}

// A name that fills the whole array has no terminating zero, so the length is bounded by the array
// size.
std::string designName(const char (&name)[kDesignNameBytes]) {
    return std::string(name, strnlen(name, kDesignNameBytes));
}

std::string loadedText(const SharedDevice& device) {
    const LoadedConfiguration& loaded = device.loaded;
    if (loaded.valid == 0)
        return "none";
    // snprintf cuts the text at the buffer's end, so a longer line added here needs a larger
    // buffer to be shown whole.
    char text[160];
    std::snprintf(text, sizeof text, "\"%s\" for %s, %u bytes, CRC 0x%08X, %s",
                  designName(loaded.designName).c_str(), modeText(loaded.mode),
                  loaded.payloadLength, loaded.crc, loaded.running ? "running" : "not running");
    return text;
}

Json timingJson(const DecodedTiming& timing) {
    return Json{{"active", timing.active},
                {"frontPorch", timing.frontPorch},
                {"sync", timing.syncWidth},
                {"backPorch", timing.backPorch},
                {"total", timing.total}};
}

} // namespace

Status readDeviceState(SharedDevice& copy) {
    Status status = Status::success();
    const std::string home = homeOrEmpty(status);
    if (!status.ok())
        return status;
    std::string error;
    // A null file has two meanings: with an error text the look failed, without one there is no
    // state to read yet and the power-on state is built below.
    const std::unique_ptr<DeviceStateFile> file = DeviceStateFile::look(home, error);
    if (!file && !error.empty())
        return Status::failure(error);
    // Clearing first gives a defined value to padding and to whatever powerOn leaves alone.
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    if (file)
        std::memcpy(static_cast<void*>(&copy), &file->shared(), sizeof copy);
    else
        obx::powerOn(copy);
    return Status::success();
}

// Works on the current machine's own device state, not on a copy. The description is asked before
// the state file, so a machine without the device gets that answer rather than a file error.
Status writeDeviceRegister(uint32_t offset, uint32_t value) {
    const std::shared_ptr<SimMachine> machine = currentMachine();
    if (!machine->machine().videoProcessor)
        return Status::failure("the machine has no video-processor device");
    DeviceStateFile* file = machine->deviceState();
    if (file == nullptr || !file->writable())
        return Status::failure(homeFilePath(machine->home(), homefile::kDevice) +
                               ": cannot be written");
    if (!lockDevice(file->shared()))
        return Status::failure(file->path() + ": the device lock cannot be taken");
    // The result is kept until the lock is released; returning straight from here on an unknown
    // offset would leave the device locked for other programs.
    const bool known = obx::writeRegister(file->shared(), offset, value);
    unlockDevice(file->shared());
    if (!known)
        return Status::failure("no register at offset " + std::to_string(offset));
    return Status::success();
}

Status describeDevice(std::string& text) {
    SharedDevice device;
    if (Status read = readDeviceState(device); !read.ok())
        return read;
    const DeviceRegisters& r = device.registers;
    const DecodedTiming h = horizontalOf(r), v = verticalOf(r);
    char buffer[2048];
    // Both polarities come from the horizontal sync register: bit 15 for horizontal, bit 14 for
    // vertical. A serial frame holds a 2-bit address above 9 value bits, so 0x61F shows as address
    // 3, value 0x01F. The failure text appears only in the Failed phase.
    std::snprintf(
        buffer, sizeof buffer,
        "mode bits:          %s (control register 0x%08X)\n"
        "horizontal:         %u active, %u front porch, %u sync, %u back porch = %u pixels"
        " (sync polarity %s)\n"
        "vertical:           %u active, %u front porch, %u sync, %u back porch = %u lines"
        " (sync polarity %s)\n"
        "shutter phase:      line %u\n"
        "clock band:         %s (0x11 = 0x%02X, 0x12 = 0x%02X, 0x13 = 0x%02X)\n"
        "configuration:      %s\n"
        "last load:          %s%s%s, %llu bytes taken\n"
        "serial word:        address %u, value 0x%03X (%u frames)\n"
        "pulses:             %u resets, %u strobes\n"
        "virtual clock:      %llu ms in %llu waits\n",
        modeText(r.control), r.control, h.active, h.frontPorch, h.syncWidth, h.backPorch, h.total,
        (r.hSync & 0x8000) ? "1" : "0", v.active, v.frontPorch, v.syncWidth, v.backPorch, v.total,
        (r.hSync & 0x4000) ? "1" : "0", r.shutterPhase, bandText(device.clock),
        device.clock.registers[0x11], device.clock.registers[0x12], device.clock.registers[0x13],
        loadedText(device).c_str(), obx::loadPhaseText(device.load.phase),
        device.load.phase == LoadPhase::Failed ? ": " : "",
        device.load.phase == LoadPhase::Failed ? obx::loadFailureText(device.load.failure) : "",
        (unsigned long long)device.load.bytesTaken, (device.serial.lastFrame >> 9) & 3,
        device.serial.lastFrame & 0x1FF, device.serial.frames, device.counters.resets,
        device.counters.strobes, (unsigned long long)device.virtualClock.milliseconds,
        (unsigned long long)device.virtualClock.sleeps);
    text = buffer;
    return Status::success();
}

// Gives raw registers and decoded values side by side, from the same decoders as the text form. It
// reads nothing itself, so the caller chooses the state. Unlike the text form, it fills in
// "failure" whatever the phase.
nlohmann::ordered_json deviceJson(const SharedDevice& device) {
    const DeviceRegisters& r = device.registers;
    // Only registers with a non-zero value are listed, each with its index; an absent index means
    // the value is 0, not that it was never written.
    Json clockRegisters = Json::array();
    for (uint32_t index = 0; index < kClockRegisterCount; ++index)
        if (device.clock.registers[index] != 0)
            clockRegisters.push_back({{"index", index}, {"value", device.clock.registers[index]}});
    return Json{
        {"mode", {{"value", r.control & 3}, {"name", modeText(r.control)}}},
        {"registers",
         {{"reset", r.reset},
          {"configPort", r.configPort},
          {"serial", r.serial},
          {"control", r.control},
          {"hActive", r.hActive},
          {"hSync", r.hSync},
          {"hPorches", r.hPorches},
          {"vActive", r.vActive},
          {"vSync", r.vSync},
          {"vPorches", r.vPorches},
          {"shutterPhase", r.shutterPhase},
          {"strobe", r.strobe}}},
        {"horizontal", timingJson(horizontalOf(r))},
        {"vertical", timingJson(verticalOf(r))},
        {"shutterPhaseLine", r.shutterPhase},
        {"clock", {{"band", bandText(device.clock)}, {"registers", clockRegisters}}},
        {"load",
         {{"phase", obx::loadPhaseText(device.load.phase)},
          {"failure", obx::loadFailureText(device.load.failure)},
          {"bytesTaken", device.load.bytesTaken},
          {"loads", device.load.loads}}},
        {"loaded",
         {{"valid", device.loaded.valid != 0},
          {"mode", device.loaded.mode},
          {"design", designName(device.loaded.designName)},
          {"payloadBytes", device.loaded.payloadLength},
          {"crc", device.loaded.crc},
          {"running", device.loaded.running != 0}}},
        {"serial", {{"lastFrame", device.serial.lastFrame}, {"frames", device.serial.frames}}},
        {"resets", device.counters.resets},
        {"strobes", device.counters.strobes},
        {"virtualClock",
         {{"milliseconds", device.virtualClock.milliseconds},
          {"sleeps", device.virtualClock.sleeps}}}};
}

// With the library's default handler, dump throws on bytes that are not valid UTF-8. The replace
// handler puts U+FFFD in their place, so such a name cannot be recovered from the JSON.
Status describeDeviceJson(std::string& json) {
    SharedDevice device;
    if (Status read = readDeviceState(device); !read.ok())
        return read;
    // The design name is bytes from a configuration file: any of them stays
    // valid JSON text, as in the tool's other JSON.
    json = deviceJson(device).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return Status::success();
}

Status writeConfigurationFile(const std::string& path, uint32_t mode, uint32_t payloadBytes,
                              std::string_view designName) {
    // Both argument checks run before the path is touched, so a refused call leaves an existing
    // file unchanged.
    if (configdata::modeName(mode) == nullptr)
        return Status::failure("a configuration is for mode 1 (VeviVuzor) or 2 (Stereo)");
    if (payloadBytes > configdata::kMaxPayloadBytes)
        return Status::failure("the payload is at most " +
                               std::to_string(configdata::kMaxPayloadBytes) + " bytes");
    // The new file is renamed over the old one: whatever else stands there
    // (a link, a device, a directory) is left alone, never replaced.
    struct stat info {};
    // lstat looks at a link itself, where stat would follow it and report its regular target. When
    // lstat fails, as for a path that does not exist yet, the write goes ahead and reports its own
    // errors.
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return Status::failure(path + ": not a regular file; left as it is");
    return writeFileAtomically(path,
                               configdata::makeConfigurationFile(mode, payloadBytes, designName));
}

Status syncDevice(const std::string& home, bool hasDevice, const DeviceSwitches& switches,
                  bool powerOn) {
    // A machine without the device is a success, and its state file is neither opened nor created.
    if (!hasDevice)
        return Status::success();
    std::string error, notice;
    std::unique_ptr<DeviceStateFile> file = DeviceStateFile::open(home, true, error, notice);
    // A notice is reported whether or not opening succeeded; only a null file ends the call.
    if (!notice.empty())
        reportProblem(notice);
    if (!file)
        return Status::failure(error);
    if (!file->writable())
        return Status::failure(file->path() + ": cannot be changed");
    if (!lockDevice(file->shared())) {
        // Powering on is `init --force`, which repairs every file of the home:
        // a lock that nobody releases goes aside with its file.
        if (!powerOn)
            return Status::failure(file->path() + ": cannot be changed");
        // The old mapping is let go before its file is moved aside. The lock is then tried once
        // more on the new file, with no further retry.
        file.reset();
        file = DeviceStateFile::replaceStuck(home, error, notice);
        if (!notice.empty())
            reportProblem(notice);
        if (!file)
            return Status::failure(error);
        if (!lockDevice(file->shared()))
            return Status::failure(file->path() + ": cannot be changed");
    }
    // Taken only now, because a reference from before the replacement would point into the
    // released file.
    SharedDevice& device = file->shared();
    device.switches = switches;
    if (powerOn) {
        obx::powerOn(device);
        // The virtual clock is cleared only when powering on; a plain change of switches keeps its
        // time and wait count.
        device.virtualClock = VirtualClock{};
    }
    unlockDevice(device);
    return Status::success();
}

} // namespace kt::sim::admin
