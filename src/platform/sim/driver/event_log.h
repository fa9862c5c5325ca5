// The driver's event log: every change it accepts is noted in a small ring in
// the shared state; subfunction 0x8000003D dumps the ring to the event file
// <home>/events/<device>.log.
#pragma once

#include "platform/sim/driver/escape_call.h"

namespace kt::sim {

void logEvent(const EscapeCall& call, int32_t code, uint32_t subfunction, uint32_t argument);

// Writes the event file of the call's device; false when it cannot be written.
bool dumpEventFile(const EscapeCall& call);

// The event file's path for a device name such as "\\.\DISPLAY1".
std::string eventFilePath(const std::string& home, const std::string& deviceName);

} // namespace kt::sim
