// The video timing a board generates for a desktop mode, as a driver timing
// record: the standard timing where the mode has one, else a timing made
// with fixed blanking for the requested refresh.
#pragma once

#include "platform/sim/driver/driver_state.h"

#include <cstdint>

namespace kt::sim {

// Words in the driver's order: pixel clock (kHz), hDisplay, hSyncStart,
// hSyncWidth, hTotal, hPolarity, vDisplay, vSyncStart, vSyncWidth, vTotal,
// vPolarity. Polarity 0 is positive, 1 negative. A refresh of 0 or 1 (the
// monitor's default) is taken as 60 Hz.
void timingForMode(uint32_t width, uint32_t height, uint32_t refresh,
                   uint32_t (&words)[kTimingWords]);

} // namespace kt::sim
