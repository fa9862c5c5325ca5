// The escape families the simulated display driver answers, and what it
// answers when it refuses a request. The codes and subfunctions themselves
// are named in seam/escape_codes.h, for the library and the sim alike.
#pragma once

#include "seam/escape_codes.h"

#include <cstdint>

namespace kt::sim::escapes {

using platform::escape::BoardSubfunction;
using platform::escape::DirectEscape;
using platform::escape::kBoardEscape;
using platform::escape::kDriverQueryEscape;
using platform::escape::QuerySubfunction;
using platform::escape::wireValue;

// What each family answers when it refuses a request: the driver query
// escape answers 0 for success, the board escapes non-zero.
constexpr int32_t kQueryFailure = 1;
constexpr int32_t kBoardFailure = 0;

constexpr bool isDirect(int32_t code) {
    return platform::escape::isDirectEscape(code);
}
// The driver query escape and the board escape carry a subfunction in word 1.
constexpr bool hasSubfunction(int32_t code) {
    return code == kDriverQueryEscape || code == kBoardEscape;
}
constexpr bool isKnown(int32_t code) {
    return hasSubfunction(code) || isDirect(code);
}
constexpr int32_t failureOf(int32_t code) {
    return code == kDriverQueryEscape ? kQueryFailure : kBoardFailure;
}

} // namespace kt::sim::escapes
