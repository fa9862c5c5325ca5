/*
 * Converts registry value types and contents between the text a person writes and the numbers and
 * bytes a registry stores, keeping no state between calls. On the way in, the type number from
 * parseValueType selects how encodeValue reads the text, and both answer nullopt for text they
 * cannot read. On the way out, formatValue falls back to hex bytes, so it has no failure result.
 * The two directions are not exact inverses: a formatted REG_DWORD such as "0x0000002a (42)" is
 * refused by encodeValue because of its tail.
 */
#include "platform/sim/registry/registry_text.h"

#include "seam/platform.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kt::sim {
namespace {

namespace reg = kt::platform::reg;

// Folds ASCII letters whatever the locale; other bytes pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

template <class Number> std::optional<Number> parseNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "12x"; a number too large for the type sets the error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<uint32_t> parseDword(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X"))
        return parseNumber<uint32_t>(text.substr(2), 16);
    if (text.starts_with('-')) {
        // Read as signed, since from_chars takes no minus for unsigned types; "-1" becomes
        // 0xffffffff.
        const auto negative = parseNumber<int32_t>(text, 10);
        return negative ? std::optional<uint32_t>(static_cast<uint32_t>(*negative)) : std::nullopt;
    }
    return parseNumber<uint32_t>(text, 10);
}

std::optional<std::vector<uint8_t>> parseHex(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != ',' && c != '\t')
            digits += c;
    }
    // Separators are gone by now, so pairs form across them: "1 23 4" gives 12 34. Empty text
    // gives zero bytes, not a failure.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const auto byte = parseNumber<uint8_t>(std::string_view(digits).substr(i, 2), 16);
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

std::string hexBytes(std::span<const uint8_t> data) {
    std::string text;
    char byte[4];
    for (uint8_t b : data) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        if (!text.empty())
            text += ' ';
        text += byte;
    }
    return text;
}

} // namespace

std::optional<uint32_t> parseValueType(std::string_view name) {
    std::string_view bare = name;
    if (bare.size() > 4 && equalsIgnoringCase(bare.substr(0, 4), "reg_"))
        bare.remove_prefix(4);
    if (equalsIgnoringCase(bare, "sz"))
        return reg::kTypeSz;
    if (equalsIgnoringCase(bare, "binary"))
        return reg::kTypeBinary;
    if (equalsIgnoringCase(bare, "dword"))
        return reg::kTypeDword;
    // Parses the full name, not the stripped one, so "4" is accepted but "REG_4" is refused.
    return parseNumber<uint32_t>(name, 10);
}

std::string valueTypeName(uint32_t type) {
    switch (type) {
    case reg::kTypeSz:
        return "REG_SZ";
    case reg::kTypeBinary:
        return "REG_BINARY";
    case reg::kTypeDword:
        return "REG_DWORD";
    default:
        return std::to_string(type);
    }
}

std::optional<std::vector<uint8_t>> encodeValue(uint32_t type, std::string_view text) {
    if (type == reg::kTypeDword) {
        const auto value = parseDword(text);
        if (!value)
            return std::nullopt;
        return std::vector<uint8_t>{static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8),
                                    static_cast<uint8_t>(*value >> 16),
                                    static_cast<uint8_t>(*value >> 24)};
    }
    if (type == reg::kTypeSz) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    }
    return parseHex(text);
}

std::string formatValue(uint32_t type, std::span<const uint8_t> data) {
    if (type == reg::kTypeDword && data.size() == 4) {
        // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an
        // int.
        const uint32_t value =
            data[0] | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
        char text[32];
        std::snprintf(text, sizeof text, "0x%08x (%u)", value, value);
        return text;
    }
    if (type == reg::kTypeSz) {
        // Without a NUL, find answers the end and all the data becomes the text.
        const auto end = std::ranges::find(data, uint8_t{0});
        return std::string(data.begin(), end);
    }
    return hexBytes(data);
}

} // namespace kt::sim
