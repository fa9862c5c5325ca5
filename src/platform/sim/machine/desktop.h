// The desktop modes of the simulated display devices: the raw mode list of
// each device (machine.json), the mode it shows now, and mode changes, which
// are kept in the driver state so that every process sees the new mode.
#pragma once

#include "platform/sim/machine/sim_machine.h"
#include "seam/platform.h"

#include <optional>

namespace kt::sim {

// What an enumeration answers: a mode, or the last error of its failure.
struct ModeAnswer {
    std::optional<platform::DisplayModeRecord> mode;
    uint32_t lastError = 0;
};

// EnumDisplaySettingsEx: raw mode `modeNumber`, or the current mode for
// ENUM_CURRENT_SETTINGS. An unknown device name fails with 1801, a number past
// the end with 0; the display-settings fault fails every call.
ModeAnswer enumDesktopMode(SimMachine& machine, const char* deviceName, uint32_t modeNumber,
                           uint16_t recordSize);

// ChangeDisplaySettingsEx: with CDS_TEST only tells whether the mode could be
// set; otherwise makes it the device's current mode.
int32_t changeDesktopMode(SimMachine& machine, const char* deviceName,
                          const platform::DisplayModeRecord& mode, uint32_t flags);

// The mode device `index` shows now (its description's until a change).
DesktopMode currentDesktopMode(const DeviceDescription& description, const DeviceState& state);

} // namespace kt::sim
