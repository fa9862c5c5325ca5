// The direct board escapes (DirectEscape in seam/escape_codes.h): DCM and
// FIFO resets and settings, and the LM80 register files. One escape code per
// operation, the raw argument as input, no header.
#pragma once

#include "platform/sim/driver/escape_call.h"

namespace kt::sim {

int32_t directEscape(int32_t code, const EscapeCall& call);

} // namespace kt::sim
