// The direct board escapes 0x600003A to 0x6000047: DCM and FIFO resets and
// settings, and the LM80 register files. One escape code per operation, the
// raw argument as input, no header.
#pragma once

#include "platform/sim/driver/escape_call.h"

namespace kt::sim {

int32_t directEscape(int32_t code, const EscapeCall& call);

} // namespace kt::sim
