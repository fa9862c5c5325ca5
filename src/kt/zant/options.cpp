/*
 * Runs the checks that option setters and getters share, then carries driver-kept options as one
 * board escape each. setEscapeOption and getEscapeOption both begin with refuseStockOrGated, so a
 * refused context or model gets its answer before any parameter is looked at. The escape goes out
 * on the context's hdc only after every argument has passed, and a failed one is reported as
 * ZANT_INVALID_PARAMETER.
 */
#include "kt/zant/options.h"

#include "kt/zant/context.h"
#include "kt/zant/escape.h"

#include <array>

namespace kt::zant {

bool accepts(const Accepted& accepted, uint32_t value, uint32_t chips) {
    switch (accepted.rule) {
    case Accepted::Rule::Any:
        return true;
    case Accepted::Rule::UpTo:
        return value <= accepted.high;
    case Accepted::Rule::OneOf:
        for (uint8_t i = 0; i < accepted.count; ++i)
            if (accepted.values[i] == value)
                return true;
        return false;
    case Accepted::Rule::UpToChips:
        // With 4 chips a value of 4 passes here but fails under BelowChips, where 3 is the
        // largest.
        return value <= chips;
    case Accepted::Rule::BelowChips:
        return value < chips;
    }
    return false;
}

std::optional<int32_t> refuseStockOrGated(ZantContext context, Gate gate) {
    if (Refusal refused = refuseStockAdapter(context))
        return refused;
    // The model is asked for only after a null context has been refused above.
    if (gate == Gate::Not710Series && zantIs710Series(context))
        return ZANT_FUNCTION_NOT_SUPPORTED;
    return std::nullopt;
}

int32_t setEscapeOption(ZantContext context, const EscapeOption& option, const uint32_t* words) {
    if (Refusal refused = refuseStockOrGated(context, option.gate))
        return *refused;
    // Options kept by the driver never depend on the number of chips.
    for (uint8_t i = 0; i < option.words; ++i)
        if (!accepts(option.accepted, words[i], 0))
            return ZANT_INVALID_PARAMETER;
    return resultOf(escape::sendBoardEscape(context->hdc, option.setSubfunction, words,
                                            option.words, nullptr, 0, nullptr, 0));
}

int32_t getEscapeOption(ZantContext context, const EscapeOption& option, uint32_t* const* outs) {
    if (Refusal refused = refuseStockOrGated(context, option.gate))
        return *refused;
    for (uint8_t i = 0; i < option.words; ++i)
        if (outs[i] == nullptr)
            return ZANT_INVALID_PARAMETER;
    // The answer lands in a local buffer first, so a failed escape leaves the caller's variables
    // as they were.
    std::array<uint32_t, 8> answer{};
    if (option.words > answer.size() ||
        !escape::sendBoardEscape(context->hdc, option.getSubfunction, nullptr, 0, nullptr, 0,
                                 answer.data(), 4u * option.words))
        return ZANT_INVALID_PARAMETER;
    for (uint8_t i = 0; i < option.words; ++i)
        *outs[i] = answer[i];
    return ZANT_NO_ERROR;
}

} // namespace kt::zant
