// The simulated display driver of one device: routes an escape to the family
// that answers it, as the device's kind allows, with the machine's escape
// faults applied. Called with the state lock held.
#pragma once

#include "platform/sim/driver/escape_call.h"

namespace kt::sim {

int32_t driverEscape(int32_t code, const EscapeCall& call);

} // namespace kt::sim
