// Helpers for the device tests: a simulated machine with the virtual clock
// and the trace on, configuration files made for a test, and the register
// accesses of the trace.
#pragma once

#include "kt/obx.h"
#include "sim_home.h"

#include "platform/sim/admin/admin_device.h"
#include "platform/sim/device/device_setup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kt::test {

// One register access: true for a write.
struct Access {
    bool write;
    uint32_t offset;
    uint32_t value;
    bool operator==(const Access&) const = default;
};

inline Access W(uint32_t offset, uint32_t value) {
    return {true, offset, value};
}
inline Access R(uint32_t offset, uint32_t value) {
    return {false, offset, value};
}

// A machine for device tests: the given preset, the virtual clock, tracing.
class DeviceHome : public SimHome {
public:
    explicit DeviceHome(std::string_view preset = "720q");

    // Writes a configuration file into the home and points mode `mode`'s
    // "FPGAFile" at it; answers its path.
    std::string installConfiguration(uint32_t mode, const std::string& content,
                                     const std::string& name = "");
    // A valid configuration with `payloadBytes` of design data.
    static std::string configuration(uint32_t mode, uint32_t payloadBytes);
    void setFpgaFile(uint32_t mode, const std::string& value);

    // The register accesses of the trace, in order.
    std::vector<Access> accesses() const;
    // The waits of the trace, in milliseconds.
    std::vector<uint32_t> sleeps() const;
    // The device driver's lines of the trace.
    std::vector<TraceRecord> driverLines() const;

    kt::sim::SharedDevice device() const;
    void writeRegister(uint32_t offset, uint32_t value);
};

} // namespace kt::test
