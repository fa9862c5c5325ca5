// Gamma: the correction ramps of an output, the gamma values the driver
// keeps, and the digital and analog gamma stages.
#include "kt/zant/context.h"
#include "kt/zant/escape.h"
#include "kt/zant/gamma_ramp.h"

#include <cstring>

using namespace kt::zant;
using escape::BoardSubfunction;

namespace {

// Outputs are unsigned, so one comparison against this bound is the whole range check.
constexpr uint32_t kLastOutput = ZANT_VIDEOOUT_SECONDARY;
// The stage word goes second in the enable escapes, between the output and the enable value.
constexpr uint32_t kDigitalStage = 0;
constexpr uint32_t kAnalogStage = 1;

// The stock payload: a size word, 256 entries {red, green, blue, 0}, then 4
// zero bytes.
constexpr uint32_t kStockPayloadBytes = 1032;
// Entry i starts at byte 4 + 4 * i, so entry 255 fills bytes 1024 to 1027 and the closing zeros
// take 1028 to 1031.
constexpr uint32_t kStockEntryOffset = 4;

// Ties the tables built here to the size the transport reserves: 2 * 3 * 1024 = 6144 bytes. With
// the 8-byte header and the output index the request is 6156 bytes, which exactly fills the stack
// buffer of sendBoardEscape.
static_assert(escape::kGammaRampBytes == sizeof(uint16_t) * gamma::kColours * gamma::kBoardEntries);

// A refusal by the driver gives the same code as a bad argument, so callers cannot tell the two
// apart.
int32_t resultOf(bool succeeded) {
    return succeeded ? ZANT_NO_ERROR : ZANT_INVALID_PARAMETER;
}

// Board adapter: three 1024-entry tables after the output index, on hdc.
bool loadBoardRamp(ZantContext context, uint32_t output, const float (&gammas)[3]) {
    uint16_t tables[gamma::kColours][gamma::kBoardEntries];
    // With gamma 2.0 the exponent is 0.5, so entry 256 is trunc(sqrt(256 / 1023) * 1023) = 511.
    gamma::buildCurves(gammas, gamma::kBoardEntries, tables);
    // Calls the sender directly because boardSet rejects, at compile time, a subfunction that has
    // a payload.
    return escape::sendBoardEscape(context->hdc, BoardSubfunction::SetGammaRamp, &output, 1, tables,
                                   sizeof tables, nullptr, 0);
}

// Stock adapter: the interleaved 8-bit ramp through the driver query escape,
// on the device context of the head the output names.
bool loadStockRamp(ZantContext context, uint32_t output, const float (&gammas)[3]) {
    // Without a secondary head there is no device context to send on, so the call fails before any
    // curve is computed.
    if (output == ZANT_VIDEOOUT_SECONDARY && context->hasSecondary == 0)
        return false;
    // The tables have the board's size because buildCurves takes that type; just the first 256
    // entries of each are filled and read here.
    uint16_t curves[gamma::kColours][gamma::kBoardEntries];
    gamma::buildCurves(gammas, gamma::kStockEntries, curves);
    uint8_t payload[kStockPayloadBytes] = {};
    std::memcpy(payload, &kStockPayloadBytes, 4);
    // Turns three separate curves into interleaved entries: green (colour 1) of entry 2 lands at
    // byte 4 + 8 + 1 = 13. The narrowing to 8 bits loses nothing, since a 256-entry curve tops out
    // at 255. The fourth byte of each entry keeps its zero from the initialiser.
    for (uint32_t i = 0; i < gamma::kStockEntries; ++i)
        for (uint32_t colour = 0; colour < gamma::kColours; ++colour)
            payload[kStockEntryOffset + 4 * i + colour] = uint8_t(curves[colour][i]);
    const auto dc = output == ZANT_VIDEOOUT_PRIMARY ? context->hdc : context->hdcSecondary;
    // This escape family reports success as 0, the reverse of the board escape, so its result must
    // go through driverQuerySucceeded.
    return escape::driverQuerySucceeded(
        escape::sendDriverQuery(dc, escape::QuerySubfunction::SetStockGammaRamp, output, payload,
                                kStockPayloadBytes, 0, nullptr));
}

// The enable functions share their order of checks: stock adapter, output.
kt::zant::Refusal refuseEnableCall(ZantContext context, uint32_t output) {
    // This also refuses a null context, so callers may dereference the context once they get
    // nullopt.
    if (auto refused = refuseStockAdapter(context))
        return refused;
    if (output > kLastOutput)
        return ZANT_INVALID_PARAMETER;
    return std::nullopt;
}

int32_t setGammaEnable(ZantContext context, uint32_t output, uint32_t stage, uint32_t enable) {
    if (auto refused = refuseEnableCall(context, output))
        return *refused;
    // The enable value goes to the driver as given, without a range check.
    return resultOf(
        escape::boardSet<BoardSubfunction::SetGammaEnable>(context->hdc, output, stage, enable));
}

int32_t getGammaEnable(ZantContext context, uint32_t output, uint32_t stage, uint32_t* enable) {
    if (auto refused = refuseEnableCall(context, output))
        return *refused;
    if (enable == nullptr)
        return ZANT_INVALID_PARAMETER;
    // boardGet writes *enable after a successful escape and leaves it alone otherwise.
    return resultOf(escape::boardGet<BoardSubfunction::GetGammaEnable>(
        context->hdc, std::array{output, stage}, enable));
}

} // namespace

extern "C" {

// NaN is refused with the out-of-range values (it is not >= 0.0), and -0.0
// is taken as 0.0: its exponent would be -infinity and its ramp unusable.
ZANT_API int32_t ZANT_CALL zantSetGammaValues(ZantContext context, uint32_t output, float red,
                                              float green, float blue) {
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (!(red >= 0.0f && green >= 0.0f && blue >= 0.0f))
        return ZANT_INVALID_PARAMETER;
    if (!(gamma::gammaInRange(red) && gamma::gammaInRange(green) && gamma::gammaInRange(blue)))
        return ZANT_INVALID_PARAMETER;
    if (output > kLastOutput)
        return ZANT_INVALID_PARAMETER;
    // From here on the normalised values are used for both the ramp and the driver's record, so a
    // -0.0 is also stored as 0.0.
    const float gammas[gamma::kColours] = {
        gamma::normalisedGamma(red), gamma::normalisedGamma(green), gamma::normalisedGamma(blue)};
    const bool loaded = context->isStockAdapter != 0 ? loadStockRamp(context, output, gammas)
                                                     : loadBoardRamp(context, output, gammas);
    if (!loaded)
        return ZANT_INVALID_PARAMETER;
    // The values are recorded after the ramp has been loaded, so a refused ramp leaves the
    // driver's stored values as they were. They go to the primary hdc even when the ramp went to
    // the secondary head.
    return resultOf(escape::boardSet<BoardSubfunction::SetGammaValues>(
        context->hdc, output, gammas[0], gammas[1], gammas[2]));
}

ZANT_API int32_t ZANT_CALL zantGetGammaValues(ZantContext context, uint32_t output, float* red,
                                              float* green, float* blue) {
    // Checks just for a null context, so stock adapters may read their values too, unlike in the
    // enable functions.
    if (auto refused = refuseNullContext(context))
        return *refused;
    if (output > kLastOutput || red == nullptr || green == nullptr || blue == nullptr)
        return ZANT_INVALID_PARAMETER;
    // Reads back the three stored numbers, not the ramp. None of the out-parameters changes when
    // the escape fails.
    return resultOf(escape::boardGet<BoardSubfunction::GetGammaValues>(
        context->hdc, std::array{output}, red, green, blue));
}

// Shares its checks and escape with the analog setter; the stage word is the one difference
// between them.
ZANT_API int32_t ZANT_CALL zantSetDigitalGammaEnable(ZantContext context, uint32_t output,
                                                     uint32_t enable) {
    return setGammaEnable(context, output, kDigitalStage, enable);
}

ZANT_API int32_t ZANT_CALL zantGetDigitalGammaEnable(ZantContext context, uint32_t output,
                                                     uint32_t* enable) {
    return getGammaEnable(context, output, kDigitalStage, enable);
}

ZANT_API int32_t ZANT_CALL zantSetAnalogGammaEnable(ZantContext context, uint32_t output,
                                                    uint32_t enable) {
    return setGammaEnable(context, output, kAnalogStage, enable);
}

// A stock adapter is refused before the pointer is looked at, so a null enable there still gives
// the stock-adapter answer.
ZANT_API int32_t ZANT_CALL zantGetAnalogGammaEnable(ZantContext context, uint32_t output,
                                                    uint32_t* enable) {
    return getGammaEnable(context, output, kAnalogStage, enable);
}

} // extern "C"
