// The board's synchronisation state as people read it: genlock, channel
// lock, swap pacing, video delays, sync signal form, vertical sync alignment
// and the last DCM and FIFO controls. `ktsim show` prints it per board.
#pragma once

#include "platform/sim/driver/driver_state.h"

#include <nlohmann/json.hpp>

namespace kt::sim {

nlohmann::ordered_json syncStateJson(const DeviceState& device);

} // namespace kt::sim
