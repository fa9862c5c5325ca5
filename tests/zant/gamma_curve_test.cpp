// The ramp arithmetic on its own. This file is built twice: as it stands,
// and with the x87 floating-point unit doing the arithmetic (as the 32-bit
// Windows build does), whose 80-bit intermediates must not change an entry.
#include "kt/zant/gamma_ramp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

namespace gamma = kt::zant::gamma;

std::vector<uint16_t> curve(float gammaValue, uint32_t entries) {
    std::vector<uint16_t> values(entries);
    gamma::buildCurve(gammaValue, entries, values.data());
    return values;
}

struct EntryCase {
    float gamma;
    uint32_t entries;
    std::map<uint32_t, uint16_t> expected; // index -> entry
};

class GammaCurve : public testing::TestWithParam<EntryCase> {};

TEST_P(GammaCurve, EntriesAreTheTruncatedPowers) {
    const std::vector<uint16_t> values = curve(GetParam().gamma, GetParam().entries);
    for (const auto& [index, entry] : GetParam().expected)
        EXPECT_EQ(values[index], entry) << "entry " << index;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GammaCurve,
    testing::Values(EntryCase{1.0f, 1024, {{0, 0}, {1, 0}, {2, 1}, {512, 511}, {1023, 1023}}},
                    EntryCase{2.2f, 1024, {{0, 0}, {1, 43}, {2, 60}, {128, 397}, {1023, 1023}}},
                    EntryCase{4.0f, 1024, {{0, 0}, {1, 180}, {1023, 1023}}},
                    EntryCase{2.2f, 256, {{0, 0}, {1, 20}, {2, 28}, {128, 186}, {255, 255}}},
                    EntryCase{1.0f, 256, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
                    EntryCase{4.0f, 256, {{0, 0}, {255, 255}}}));

TEST(GammaCurve, OneIsTheIdentityOn256EntriesAndOneBelowAt543Of1024) {
    const std::vector<uint16_t> small = curve(1.0f, 256);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(small[i], i);
    const std::vector<uint16_t> large = curve(1.0f, 1024);
    int below = 0;
    for (uint32_t i = 0; i < 1024; ++i) {
        ASSERT_TRUE(large[i] == i || uint32_t(large[i]) + 1 == i) << i;
        below += uint32_t(large[i]) + 1 == i ? 1 : 0;
    }
    EXPECT_EQ(below, 543);
}

// Gamma 0.0 has the exponent +infinity, and so has every gamma too small for
// 1/gamma to be a float; -0.0 is taken as 0.0. None of them may reach an
// undefined conversion (the sanitizer build checks float casts).
TEST(GammaCurve, ZeroAndTinyGammasGiveZerosBelowTheTopEntry) {
    for (const float value : {0.0f, -0.0f, 1e-30f, std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min()}) {
        SCOPED_TRACE(value);
        for (const uint32_t entries : {256u, 1024u}) {
            const std::vector<uint16_t> values = curve(value, entries);
            for (uint32_t i = 0; i + 1 < entries; ++i)
                ASSERT_EQ(values[i], 0) << i;
            EXPECT_EQ(values[entries - 1], entries - 1); // pow(1.0, +inf) is 1
        }
    }
}

TEST(GammaCurve, SharedCurvesAreBitIdenticalToSeparateOnes) {
    const float values[] = {0.0f, -0.0f, 0.45f, 1.0f, 2.2f, 4.0f};
    for (const float red : values)
        for (const float green : values)
            for (const float blue : {0.0f, 2.2f}) {
                const float gammas[3] = {red, green, blue};
                for (const uint32_t entries : {256u, 1024u}) {
                    uint16_t shared[3][1024] = {}, separate[3][1024] = {};
                    gamma::buildCurves(gammas, entries, shared, true);
                    gamma::buildCurves(gammas, entries, separate, false);
                    ASSERT_EQ(std::memcmp(shared, separate, sizeof shared), 0)
                        << red << " " << green << " " << blue << " / " << entries;
                }
            }
}

} // namespace
