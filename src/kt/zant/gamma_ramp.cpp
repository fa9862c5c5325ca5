#include "kt/zant/gamma_ramp.h"

#include "kt/zant/rounded.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kt::zant::gamma {
namespace {

// The floats nearest to 1/255 and 1/1023, by bit pattern.
constexpr float kStep256 = std::bit_cast<float>(uint32_t(0x3B808081));
constexpr float kStep1024 = std::bit_cast<float>(uint32_t(0x3A802008));

constexpr float kMaxGamma = 4.0f;

// Truncation toward zero of a value in [0, top + 1). Anything else has a
// defined answer instead of an undefined conversion: an infinite or too
// large power gives the top entry, NaN gives 0.
uint16_t truncatedEntry(double value, uint32_t top) {
    if (!(value >= 0.0))
        return 0;
    if (value >= double(top) + 1.0)
        return uint16_t(top);
    return uint16_t(value);
}

} // namespace

float normalisedGamma(float gamma) {
    return gamma == 0.0f ? 0.0f : gamma;
}

bool gammaInRange(float gamma) {
    return gamma >= 0.0f && gamma <= kMaxGamma;
}

void buildCurve(float gamma, uint32_t entries, uint16_t* curve) {
    const float step = entries == kStockEntries ? kStep256 : kStep1024;
    const uint32_t top = entries - 1;
    // The exponent is rounded to a float; 0.0 and gammas below about 3e-39
    // give +infinity, whose powers are 0 below 1.0 and 1 at 1.0.
    const float exponent = rounded(1.0f / normalisedGamma(gamma));
    for (uint32_t i = 0; i < entries; ++i) {
        const float x = rounded(float(i) * step);
        const double power = rounded(std::pow(double(x), double(exponent)));
        curve[i] = truncatedEntry(rounded(power * double(top)), top);
    }
}

void buildCurves(const float (&gammas)[kColours], uint32_t entries,
                 uint16_t (&curves)[kColours][kBoardEntries], bool shareEqualCurves) {
    for (uint32_t colour = 0; colour < kColours; ++colour) {
        const float gamma = normalisedGamma(gammas[colour]);
        uint32_t same = 0;
        while (shareEqualCurves && same < colour && normalisedGamma(gammas[same]) != gamma)
            ++same;
        if (shareEqualCurves && same < colour)
            std::memcpy(curves[colour], curves[same], sizeof(uint16_t) * entries);
        else
            buildCurve(gamma, entries, curves[colour]);
    }
}

} // namespace kt::zant::gamma
