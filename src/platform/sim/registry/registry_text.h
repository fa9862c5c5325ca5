// Text forms of registry values, for the sim's command-line tool and for
// machine descriptions: value types by name, value bytes from and to text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kt::sim {

// "sz", "binary", "dword", with or without a "REG_" prefix, in any case, or a
// type number in decimal.
std::optional<uint32_t> parseValueType(std::string_view name);

// "REG_SZ", "REG_BINARY", "REG_DWORD", or the number of any other type.
std::string valueTypeName(uint32_t type);

// The bytes a program would store for the text:
//   REG_DWORD: a number, decimal (negative down to -2147483648) or 0x hex,
//              as 4 little-endian bytes;
//   REG_SZ:    the text and its terminating NUL, as RegSetValueExA callers pass it;
//   others:    hex digit pairs, optionally separated by blanks or commas.
// Empty when the text does not fit the type.
std::optional<std::vector<uint8_t>> encodeValue(uint32_t type, std::string_view text);

// A readable form: a 4-byte REG_DWORD as "0x0000002a (42)", REG_SZ as its
// text up to the first NUL, anything else as hex bytes "01 ff".
std::string formatValue(uint32_t type, std::span<const uint8_t> data);

} // namespace kt::sim
