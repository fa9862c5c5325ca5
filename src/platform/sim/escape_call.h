// One escape as the simulated driver receives it: the device it went to, the
// request and answer buffers, and the moment it arrived.
#pragma once

#include "platform/sim/driver_state.h"
#include "platform/sim/machine.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace kt::sim {

struct EscapeCall {
    DeviceState& device;
    const DeviceDescription& description;
    const Switches& switches;
    const std::string& home; // for the event file
    int64_t unixSeconds;
    double secondsPoweredOn; // for the thermal model
    const uint8_t* in;
    uint32_t inSize;
    uint8_t* out;
    uint32_t outSize;

    // Word i of the request; the caller checked that it is inside inSize.
    uint32_t inWord(size_t index) const {
        uint32_t word;
        std::memcpy(&word, in + 4 * index, 4);
        return word;
    }
    void putOutWord(size_t index, uint32_t word) const { std::memcpy(out + 4 * index, &word, 4); }
};

} // namespace kt::sim
