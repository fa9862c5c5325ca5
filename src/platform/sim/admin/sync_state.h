// The board's synchronisation state as people read it: genlock, channel
// lock, swap pacing, video delays, sync signal form, vertical sync alignment
// and the last DCM and FIFO controls. `ktsim show` prints it per board.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kt::sim {

nlohmann::ordered_json syncStateJson(const DeviceState& device);

// A board's place on its machine's genlock cable, as the driver sees it now:
// {"bus", "member", "role", "state", "status"}; null when the machine is on
// no cable or the board's genlock mode is not one the cable decides.
nlohmann::ordered_json cableJson(const std::optional<SyncBusDescription>& bus,
                                 const std::string& deviceName, const DeviceState& device);

} // namespace kt::sim
