// The device strings that identify a display adapter the library can open a
// context on. A device matches a name only when the strings are equal byte for
// byte, trailing blanks included: the drivers report them that way.
#pragma once

#include <span>
#include <string_view>

namespace kt::zant {

extern const std::span<const std::string_view> kBoardAdapterNames;
extern const std::span<const std::string_view> kStockPrimaryNames;
extern const std::span<const std::string_view> kStockSecondaryNames;

// True when deviceString equals one of the names.
bool matchesAdapterName(std::span<const std::string_view> names, std::string_view deviceString);

} // namespace kt::zant
