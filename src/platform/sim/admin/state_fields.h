// The driver state of one device by name, for people and tests: `ktsim show`
// prints these fields, and the admin API reads and writes them (to give the
// driver a vertical sync status to report, say).
#pragma once

#include "platform/sim/driver/driver_state.h"

#include <span>
#include <string_view>

namespace kt::sim {

struct StateField {
    std::string_view name;
    size_t offset; // into DeviceState
    uint32_t words;
};

std::span<const StateField> stateFields();

// Null when no field has that name.
const StateField* findStateField(std::string_view name);

std::vector<uint32_t> readField(const DeviceState& device, const StateField& field);
void writeField(DeviceState& device, const StateField& field, std::span<const uint32_t> words);

} // namespace kt::sim
