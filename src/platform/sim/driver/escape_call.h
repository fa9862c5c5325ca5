// One escape as the simulated driver receives it: the device it went to, the
// request and answer buffers. The time is read only by the few requests that
// need it (the sensor model, the DCM and FIFO record, the event file): most
// escapes never look at the clock.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace kt::sim {

struct EscapeCall {
    DeviceState& device;
    const DeviceDescription& description;
    const Switches& switches;
    const std::string& home;           // for the event file
    const SyncBusDescription* syncBus; // the genlock cable, null when on none
    int64_t poweredOnAt;               // unix seconds; the thermal model warms up from here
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

    // The moment of the call, read from the clock when asked.
    int64_t unixSeconds() const;
    double secondsPoweredOn() const;
};

} // namespace kt::sim
