// The driver query escape 0x7306: a 16-byte header {size, subfunction,
// parameter, 0}, an answer behind the output's size word, 0 for success.
#pragma once

#include "platform/sim/driver/escape_call.h"

namespace kt::sim {

int32_t queryEscape(const EscapeCall& call);

} // namespace kt::sim
