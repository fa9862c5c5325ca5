// The machine as ktsim shows it: the JSON of each part (output.h gives the
// convention) and the short text people read. `ktsim show` puts them
// together; `gamma`, `timing`, `modes` and `sensor show` print one part of a
// device. A new part of the machine adds its builder here and a row to the
// sections of `ktsim show` (command_show.cpp).
#pragma once

#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"

namespace ktsim::view {

namespace sim = kt::sim;

// The eleven words of a driver timing record by name, with the frame rate
// exactly ("refreshHz") and as the library reports it ("vRefresh").
Json timingJson(const uint32_t (&words)[sim::kTimingWords]);
// "1280 x 1024 at 60.020 Hz, pixel clock 108000 kHz"
std::string timingText(const uint32_t (&words)[sim::kTimingWords]);

// Per output of a board: the three gamma values and the two enable switches.
Json gammaJson(const sim::BoardRegisters& board);

// The raw desktop modes and the current one (null until a change or a mode
// in the description).
Json desktopJson(const sim::DeviceDescription& device, const sim::DeviceState& state);

// Both sensor sets, raw and decoded (degrees Celsius, RPM).
Json sensorsJson(const sim::DeviceDescription& device, const sim::DeviceState& state,
                 double secondsPoweredOn);

// Multi-chip composition: overlap, tiling, supertiling, TI, antialiasing.
Json compositionJson(const sim::BoardRegisters& board);

// One display device: what machine.json says of it and, for a board, every
// value its driver keeps.
Json displayJson(uint32_t index, const sim::DeviceDescription& device,
                 const sim::DeviceState& state, double secondsPoweredOn);

// What a board has switched on beyond its power-on state ("channel lock
// master", "video overlap of 16 pixels", ...).
std::vector<std::string> switchedOn(const sim::DeviceState& state);

} // namespace ktsim::view
