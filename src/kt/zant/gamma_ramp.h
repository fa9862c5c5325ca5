// Gamma correction ramps: one curve per colour, entry i of an N-entry curve
// being trunc(pow(x, 1/gamma) * (N - 1)) with x = i * k rounded to a float
// and k the float nearest to 1/(N - 1). The arithmetic is fixed so that the
// driver receives the same tables whatever machine computes them.
#pragma once

#include <cstdint>

namespace kt::zant::gamma {

constexpr uint32_t kBoardEntries = 1024; // 10-bit entries, three 16-bit tables
constexpr uint32_t kStockEntries = 256;  // 8-bit entries, interleaved
constexpr uint32_t kColours = 3;

// A gamma value as the ramps use it: -0.0 counts as 0.0, so that its
// exponent is +infinity like that of 0.0 and never -infinity.
float normalisedGamma(float gamma);

// True when the value lies in [0.0, 4.0]; NaN is outside.
bool gammaInRange(float gamma);

// Fills curve[0 .. entries-1] for one gamma (entries is 256 or 1024).
void buildCurve(float gamma, uint32_t entries, uint16_t* curve);

// The three colour curves. A colour whose gamma equals that of an earlier
// colour gets a copy of that curve instead of a second computation, which
// gives bit for bit the same tables (shareEqualCurves = false computes every
// curve, for comparison).
void buildCurves(const float (&gammas)[kColours], uint32_t entries,
                 uint16_t (&curves)[kColours][kBoardEntries], bool shareEqualCurves = true);

} // namespace kt::zant::gamma
