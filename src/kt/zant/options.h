// What the option functions of the library share: the sets of values a
// setter accepts, the model gates, and the options that travel to the driver
// as one board escape each (a set subfunction with its argument words and a
// get subfunction answering the same number of words). The option families
// themselves are tables of descriptors in rendering_options.cpp and
// composition.cpp.
#pragma once

#include "kt/zant.h"
#include "kt/zant/board_escape_table.h"

#include <cstdint>
#include <optional>

namespace kt::zant {

// The values a setter accepts; anything else is an invalid parameter and
// nothing is written or sent.
struct Accepted {
    enum class Rule : uint8_t {
        Any,
        UpTo,       // 0 to `high`, inclusive
        OneOf,      // one of `values`
        UpToChips,  // 0 to the number of chips, inclusive
        BelowChips, // a chip index: below the number of chips
    };
    Rule rule = Rule::Any;
    uint32_t high = 0;
    uint32_t values[5] = {};
    uint8_t count = 0;

    static constexpr Accepted any() { return {}; }
    static constexpr Accepted upTo(uint32_t high) { return {Rule::UpTo, high, {}, 0}; }
    static constexpr Accepted upToChips() { return {Rule::UpToChips, 0, {}, 0}; }
    static constexpr Accepted belowChips() { return {Rule::BelowChips, 0, {}, 0}; }
    template <typename... V> static constexpr Accepted oneOf(V... v) {
        static_assert(sizeof...(V) <= 5);
        return {Rule::OneOf, 0, {uint32_t(v)...}, uint8_t(sizeof...(V))};
    }

    constexpr bool needsChipCount() const {
        return rule == Rule::UpToChips || rule == Rule::BelowChips;
    }
};

// True when `value` is in the set; `chips` is the number of chips (0 when it
// could not be read, which rejects every chip index).
bool accepts(const Accepted& accepted, uint32_t value, uint32_t chips);

// Models on which an option does not exist.
enum class Gate : uint8_t {
    None,
    Not710Series, // the 710 boards (device ids 0x501 to 0x504) answer "not supported"
};

// The stock-adapter rule, then the model gate: a refusal, or nothing when
// the function may go on. A null context is refused first.
std::optional<int32_t> refuseStockOrGated(ZantContext context, Gate gate);

// An option kept by the driver itself.
struct EscapeOption {
    escape::BoardSubfunction setSubfunction;
    escape::BoardSubfunction getSubfunction;
    uint8_t words; // argument words of the set, answer words of the get
    Accepted accepted;
    Gate gate;
};

// True when the descriptor matches the driver's subfunction table.
consteval bool matchesEscapeTable(const EscapeOption& option) {
    const escape::BoardEscapeRow& set = escape::boardEscapeRow(option.setSubfunction);
    const escape::BoardEscapeRow& get = escape::boardEscapeRow(option.getSubfunction);
    return set.argWords == option.words && set.answerBytes == 0 &&
           set.payload == escape::Payload::None && get.argWords == 0 &&
           get.answerBytes == 4u * option.words && get.payload == escape::Payload::None;
}

// Stock rule and gate (2), each word against the accepted set (1), then the
// set escape on hdc: 0 when the driver took it, else 1.
int32_t setEscapeOption(ZantContext context, const EscapeOption& option, const uint32_t* words);

// Stock rule and gate (2), null out-parameters (1), then the get escape; the
// answer words go to `outs` in order only when it succeeded.
int32_t getEscapeOption(ZantContext context, const EscapeOption& option, uint32_t* const* outs);

inline int32_t resultOf(bool succeeded) {
    return succeeded ? ZANT_NO_ERROR : ZANT_INVALID_PARAMETER;
}

} // namespace kt::zant
