// The operator's hand on the simulated video-processor device (see admin.h):
// what `ktsim device` and the tests use to look at the device, set its
// registers and make configuration files.
#pragma once

#include "platform/sim/base/status.h"
#include "platform/sim/device/device_state.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kt::sim::admin {

// A copy of the device's state, taken without a lock and without writing
// anything: a device that no program has used yet answers its power-on state.
Status readDeviceState(SharedDevice& copy);

// Writes a register through the device model, as a mapped window would.
Status writeDeviceRegister(uint32_t offset, uint32_t value);

// The device as people read it (`ktsim device show`), or as JSON.
Status describeDevice(std::string& text);
Status describeDeviceJson(std::string& json);
nlohmann::ordered_json deviceJson(const SharedDevice& device);

// Writes a configuration file for `mode` (1 or 2) with `payloadBytes` bytes of
// design data to `path`.
Status writeConfigurationFile(const std::string& path, uint32_t mode, uint32_t payloadBytes,
                              std::string_view designName);

// Called where the home's machine.json is replaced or changed, with the home
// locked: brings the device's live switches in line (and, when `powerOn`,
// puts the device back to its power-on state).
Status syncDevice(const std::string& home, bool hasDevice, const DeviceSwitches& switches,
                  bool powerOn);

} // namespace kt::sim::admin
