/*
 * Puts a simulated machine into a state fit for device tests and reads back what the code under
 * test did to it. The constructor turns on the virtual clock and the trace; the trace readers then
 * filter that one trace by record kind, so they depend on tracing staying on. Device state and the
 * registry are reached through the simulator's admin calls, and a failed status becomes an
 * exception that names the helper.
 */
#include "obx_test_support.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/device/configuration_data.h"

#include <fstream>
#include <stdexcept>

namespace kt::test {
namespace {

void check(const kt::sim::Status& status, std::string_view what) {
    if (!status.ok())
        throw std::runtime_error(std::string(what) + ": " + status.message());
}

} // namespace

DeviceHome::DeviceHome(std::string_view preset) : SimHome(preset) {
    // Changes two fields of the current description and stores it back, so the rest of the preset
    // stays as it was.
    kt::sim::Machine described = machine();
    described.clock = kt::sim::ClockKind::Virtual;
    described.trace = true;
    setMachine(described);
}

std::string DeviceHome::configuration(uint32_t mode, uint32_t payloadBytes) {
    return kt::sim::configdata::makeConfigurationFile(mode, payloadBytes, "test-design");
}

std::string DeviceHome::installConfiguration(uint32_t mode, const std::string& content,
                                             const std::string& name) {
    // Without a name the file is named after the mode, such as config-2, so a second install for
    // that mode overwrites the first.
    const std::string path = file(name.empty() ? "config-" + std::to_string(mode) : name);
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the registry value points at the file.
    std::ofstream(path, std::ios::binary) << content;
    setFpgaFile(mode, path);
    return path;
}

void DeviceHome::setFpgaFile(uint32_t mode, const std::string& value) {
    std::vector<uint8_t> data(value.begin(), value.end());
    // The stored bytes include the closing NUL: "ab" goes in as three bytes.
    data.push_back(0);
    check(kt::sim::admin::setRegistryValue(kt::sim::obxServiceKey(mode), "FPGAFile", 1, data),
          "setFpgaFile");
}

std::vector<Access> DeviceHome::accesses() const {
    std::vector<Access> found;
    for (const TraceRecord& record : trace())
        if (record.kind == "register")
            found.push_back({record.op == "write", record.offset, record.value});
    return found;
}

std::vector<uint32_t> DeviceHome::sleeps() const {
    std::vector<uint32_t> found;
    for (const TraceRecord& record : trace())
        if (record.kind == "sleep")
            found.push_back(record.ms);
    return found;
}

std::vector<TraceRecord> DeviceHome::driverLines() const {
    std::vector<TraceRecord> found;
    for (TraceRecord& record : trace())
        if (record.kind == "device")
            found.push_back(std::move(record));
    return found;
}

kt::sim::SharedDevice DeviceHome::device() const {
    kt::sim::SharedDevice copy;
    check(kt::sim::admin::readDeviceState(copy), "DeviceHome::device");
    return copy;
}

void DeviceHome::writeRegister(uint32_t offset, uint32_t value) {
    check(kt::sim::admin::writeDeviceRegister(offset, value), "DeviceHome::writeRegister");
}

} // namespace kt::test
