// Multi-chip composition: the escape-backed options (what is sent, what is
// refused, what comes back), the supertiling model gate and the supertile
// state in the chip keys.
#include "seam/escape_codes.h"
#include "settings_test_support.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace kt::test;
using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::wireValue;

// One escape-backed option: a setter and getter over `words` values.
struct EscapeCase {
    const char* name;
    // Only the set subfunction is stored; the failure test takes the matching get as this wire
    // value plus one.
    BoardSubfunction setSubfunction;
    // The wrappers index the vector without a bounds check, so callers must pass at least `words`
    // values.
    int32_t (*set)(ZantContext, const std::vector<uint32_t>&);
    // Writes through the addresses of existing elements, so the vector must already hold `words`
    // entries.
    int32_t (*get)(ZantContext, std::vector<uint32_t>&);
    size_t words;
    // A single-value option needs at least one entry here, because AFailedSetIsReported takes the
    // front of valueSets.
    std::vector<uint32_t> accepted; // single-value options: each is tried
    // Where this is empty, the rejection test makes no set call and only checks that nothing was
    // sent.
    std::vector<uint32_t> rejected;
};

using W = const std::vector<uint32_t>&;
using Out = std::vector<uint32_t>&;

// clang-format off
const EscapeCase kEscapeOptions[] = {
    {"SpatialTilingMode", BoardSubfunction::SetSpatialTilingMode,
     [](ZantContext c, W w) { return zantSetSpatialTilingMode(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetSpatialTilingMode(c, &o[0]); }, 1, {0, 1, 2}, {3, 0xFFFFFFFF}},
    {"SpatialTile", BoardSubfunction::SetSpatialTile,
     [](ZantContext c, W w) { return zantSetSpatialTile(c, w[0], w[1], w[2], w[3]); },
     [](ZantContext c, Out o) { return zantGetSpatialTile(c, &o[0], &o[1], &o[2], &o[3]); }, 4, {}, {}},
    {"IntraSpatialTileMode", BoardSubfunction::SetIntraSpatialTileMode,
     [](ZantContext c, W w) { return zantSetIntraSpatialTileMode(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetIntraSpatialTileMode(c, &o[0]); }, 1, {0, 7, 0xFFFFFFFF}, {}},
    {"IntraSpatialTile", BoardSubfunction::SetIntraSpatialTile,
     [](ZantContext c, W w) { return zantSetIntraSpatialTile(c, w[0], w[1], w[2], w[3], w[4]); },
     [](ZantContext c, Out o) { return zantGetIntraSpatialTile(c, &o[0], &o[1], &o[2], &o[3], &o[4]); }, 5, {}, {}},
    {"SupertilingMode", BoardSubfunction::SetSupertilingMode,
     [](ZantContext c, W w) { return zantSetSupertilingMode(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetSupertilingMode(c, &o[0]); }, 1, {0, 2, 4}, {1, 3, 5, 8}},
    {"MultiMSAAMode", BoardSubfunction::SetMultiChipAntialiasingMode,
     [](ZantContext c, W w) { return zantSetMultiMSAAMode(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetMultiMSAAMode(c, &o[0]); }, 1, {0, 3, 4}, {5, 0xFFFFFFFF}},
    {"ExtTIEnable", BoardSubfunction::SetExtTIEnable,
     [](ZantContext c, W w) { return zantSetExtTIEnable(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetExtTIEnable(c, &o[0]); }, 1, {1, 0, 2}, {}},
    {"ExtTIAttributes", BoardSubfunction::SetExtTIAttributes,
     [](ZantContext c, W w) { return zantSetExtTIAttributes(c, w[0], w[1]); },
     [](ZantContext c, Out o) { return zantGetExtTIAttributes(c, &o[0], &o[1]); }, 2, {}, {}},
    {"VideoOverlapEnable", BoardSubfunction::SetVideoOverlapEnable,
     [](ZantContext c, W w) { return zantSetVideoOverlapEnable(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetVideoOverlapEnable(c, &o[0]); }, 1, {1, 0}, {}},
    {"VideoOverlapPixels", BoardSubfunction::SetVideoOverlapPixels,
     [](ZantContext c, W w) { return zantSetVideoOverlapPixels(c, w[0]); },
     [](ZantContext c, Out o) { return zantGetVideoOverlapPixels(c, &o[0]); }, 1, {64, 0}, {}},
};
// clang-format on

// The values a case sends: each accepted value, or for a multi-word option
// one set of distinct words.
std::vector<std::vector<uint32_t>> valueSets(const EscapeCase& c) {
    // The words differ from each other, so two swapped arguments change the request. For four
    // words they are 0x107, 0x207, 0x307 and 0x407.
    if (c.words > 1) {
        std::vector<uint32_t> words;
        for (size_t i = 0; i < c.words; ++i)
            words.push_back(0x100 * uint32_t(i + 1) + 7);
        return {words};
    }
    // One single-word set per accepted value, in table order, so the test sends and reads back
    // each value in turn.
    std::vector<std::vector<uint32_t>> sets;
    for (uint32_t value : c.accepted)
        sets.push_back({value});
    return sets;
}

// Builds the expected request: the total length in bytes, the subfunction, then the arguments. The
// two leading words take 8 bytes, so a four-word option has a length of 8 + 4 * 4 = 24.
std::vector<uint8_t> requestOf(uint32_t subfunction, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes = wordBytes({uint32_t(8 + 4 * words.size()), subfunction});
    for (uint32_t word : words) {
        const auto more = wordBytes({word});
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

// Each test on this fixture runs once per row of kEscapeOptions, so a new option needs only a new
// row there.
class EscapeOption : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeOption, SendsItsValuesInArgumentOrderAndReadsThemBack) {
    const EscapeCase& c = GetParam();
    SimHome home("720q");
    // Declared after the home and therefore destroyed before it, so the context is closed while
    // its simulated machine still exists.
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Filling the id cache before the trace starts keeps the id request out of the count of sent
    // escapes below.
    kt::zant::zantCachedDeviceId(context.get()); // the model gate asks once
    home.setTrace(true);
    for (const std::vector<uint32_t>& words : valueSets(c)) {
        // Drops the get request of the previous round, so that exactly one board escape can be
        // expected after the set.
        home.clearTrace();
        EXPECT_EQ(c.set(context.get(), words), ZANT_NO_ERROR);
        const auto sent = home.escapes(kBoardEscape);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].in, requestOf(wireValue(c.setSubfunction), words));
        // The fill pattern is none of the values sent, so a get that succeeds without writing an
        // output fails the comparison.
        std::vector<uint32_t> back(c.words, 0xABABABAB);
        EXPECT_EQ(c.get(context.get(), back), ZANT_NO_ERROR);
        EXPECT_EQ(back, words);
    }
}

TEST_P(EscapeOption, RejectsValuesOutsideItsSetAndSendsNothing) {
    const EscapeCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    kt::zant::zantCachedDeviceId(context.get()); // the model gate asks once
    home.setTrace(true);
    for (uint32_t value : c.rejected)
        EXPECT_EQ(c.set(context.get(), {value}), ZANT_INVALID_PARAMETER) << value;
    // Checked after all the rejected values: a refusal has to happen before the driver is asked,
    // not because the driver said no.
    EXPECT_TRUE(home.escapes().empty());
}

TEST_P(EscapeOption, AFailedGetLeavesTheOutParameters) {
    const EscapeCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // The fault names the escape code, the subfunction and the outcome. Adding one to the set
    // subfunction selects the matching get, so only the read fails.
    home.setFault("escape=0x6000060:" + std::to_string(wireValue(c.setSubfunction) + 1) + ":fail");
    std::vector<uint32_t> back(c.words, 0xABABABAB);
    EXPECT_EQ(c.get(context.get(), back), ZANT_INVALID_PARAMETER);
    // The whole fill pattern must survive, so a multi-word get may not write some outputs before
    // it reports the failure.
    EXPECT_EQ(back, std::vector<uint32_t>(c.words, 0xABABABAB));
}

TEST_P(EscapeOption, AFailedSetIsReported) {
    const EscapeCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    kt::zant::zantCachedDeviceId(context.get()); // the model gate asks once
    home.setFault("escape=0x6000060:" + std::to_string(wireValue(c.setSubfunction)) + ":fail");
    // One value is enough here. It comes from the accepted set, so the error can only stem from
    // the failed escape and not from the value check.
    EXPECT_EQ(c.set(context.get(), valueSets(c).front()), ZANT_INVALID_PARAMETER);
}

TEST_P(EscapeOption, IsNotSupportedOnAStockAdapter) {
    const EscapeCase& c = GetParam();
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    std::vector<uint32_t> words(c.words, 0);
    EXPECT_EQ(c.set(context.get(), words), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(c.get(context.get(), words), ZANT_FUNCTION_NOT_SUPPORTED);
    // The whole trace is checked and not only the escapes, so both calls must be refused before
    // they do anything that is traced.
    EXPECT_TRUE(home.trace().empty());
}

// The option name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Options, EscapeOption, testing::ValuesIn(kEscapeOptions),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EscapeOptions, NullOutParametersAreInvalidParameters) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t a = 0;
    EXPECT_EQ(zantGetSpatialTilingMode(context.get(), nullptr), ZANT_INVALID_PARAMETER);
    // One null among several out parameters is enough for the call to be refused.
    EXPECT_EQ(zantGetExtTIAttributes(context.get(), &a, nullptr), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantSetSpatialTilingMode(nullptr, 0), ZANT_INVALID_PARAMETER);
}

// --- the supertiling model gate --------------------------------------------------------

TEST(SupertilingMode, IsNotSupportedOnThe710Boards) {
    SimHome home("710d-128");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t mode = 99;
    // The model gate comes before the value check: 3 is an invalid parameter on a 720q, but here
    // it gets the same answer as the valid modes 0, 2 and 4.
    for (uint32_t value : {0u, 2u, 3u, 4u})
        EXPECT_EQ(zantSetSupertilingMode(context.get(), value), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantGetSupertilingMode(context.get(), &mode), ZANT_FUNCTION_NOT_SUPPORTED);
    // The refused get must leave the starting value in place.
    EXPECT_EQ(mode, 99u);
    // Read from the simulated driver itself, since the getter is refused on this board.
    EXPECT_EQ(home.driverField("supertilingMode"), std::vector<uint32_t>{0});
}

TEST(SupertilingMode, AnUnknownDeviceIdPassesTheGate) {
    // A 710 board, which the gate refuses once its id is known. That makes the success below
    // depend on the failed id request alone.
    SimHome home("710q-64");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Fails the device id request. The cached id then reads as 0, which is not a 710 id, so the
    // gate lets the call through.
    home.setFault("escape=0x6000060:0x80000009:fail");
    EXPECT_EQ(zantSetSupertilingMode(context.get(), ZANT_SUPERTILING_4X), ZANT_NO_ERROR);
    EXPECT_EQ(home.driverField("supertilingMode"), std::vector<uint32_t>{4});
    // The id is asked for again on the next call, and then gates.
    home.clearFaults();
    // A failed id request is not remembered. With the fault gone the real id is read, and the same
    // context now refuses the call.
    EXPECT_EQ(zantSetSupertilingMode(context.get(), ZANT_SUPERTILING_2X),
              ZANT_FUNCTION_NOT_SUPPORTED);
}

// --- the supertile state ---------------------------------------------------------------

using State = std::array<uint32_t, 6>;

// Fixes the order of the six values used throughout these tests: enable, size, topology, x, y and
// group, the same order as the setter's arguments.
int32_t getState(ZantContext context, uint32_t chip, State& state) {
    return zantGetSupertileState(context, chip, &state[0], &state[1], &state[2], &state[3],
                                 &state[4], &state[5]);
}

TEST(SupertileState, AnyChipIndexNamesAKeyThatAReadCreates) {
    SimHome home("720d"); // two chips
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    State state{};
    // 99 is none of the defaults, so each of the six outputs must really be written, including
    // those whose default is 0.
    state.fill(99);
    // The board has two chips, yet index 7 is accepted: the index only selects a registry key and
    // is not checked against the chip count.
    EXPECT_EQ(getState(context.get(), 7, state), ZANT_NO_ERROR);
    EXPECT_EQ(state, (State{0, 1, 2, 0, 0, 0}));
    kt::sim::KeyListing listing;
    // The listing succeeds because the read created the key. It holds no values, so the defaults
    // 0, 1, 2, 0, 0, 0 come from the getter and are not stored.
    ASSERT_TRUE(kt::sim::admin::listRegistryKey(chipKey(context.get(), 7), listing).ok());
    EXPECT_TRUE(listing.values.empty());
    EXPECT_TRUE(listing.subkeys.empty());
}

TEST(SupertileState, IsStoredInTheChipKeyAndNeverSentToTheDriver) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    EXPECT_EQ(zantSetSupertileState(context.get(), 1, 1, 4, 3, 10, 20, 1), ZANT_NO_ERROR);
    // The set has to reach the registry only; the values are then checked both in the raw key and
    // through the getter.
    EXPECT_TRUE(home.escapes().empty());
    const std::string key = chipKey(context.get(), 1);
    const char* names[] = {"SuperTileEnable", "SuperTileSize", "SuperTileTopology",
                           "SuperTileX",      "SuperTileY",    "SuperTileGroupAorB"};
    // Six values in the order of the names above. Only enable and group share a value, so nearly
    // any mix-up of two names shows.
    const State expected{1, 4, 3, 10, 20, 1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(storedDword(key, names[i]), expected[i]) << names[i];
    State state{};
    EXPECT_EQ(getState(context.get(), 1, state), ZANT_NO_ERROR);
    EXPECT_EQ(state, expected);
}

TEST(SupertileState, FailsOnlyWhenTheChipKeyIsOutOfReach) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Only the key of chip 2 is cut off. The call for chip 3 at the end shows that one unreachable
    // key does not affect the others.
    home.setFault("registry=unreachable:" + chipKey(context.get(), 2));
    State state{};
    state.fill(99);
    EXPECT_EQ(zantSetSupertileState(context.get(), 2, 1, 1, 1, 1, 1, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(getState(context.get(), 2, state), ZANT_INVALID_PARAMETER);
    State untouched{};
    untouched.fill(99);
    // A failed read must not hand out the defaults; the caller's values stay as they were.
    EXPECT_EQ(state, untouched);
    EXPECT_EQ(zantSetSupertileState(context.get(), 3, 1, 1, 1, 1, 1, 1), ZANT_NO_ERROR);
}

TEST(SupertileState, IsNotSupportedOnAStockAdapter) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    State state{};
    EXPECT_EQ(zantSetSupertileState(context.get(), 0, 1, 1, 1, 1, 1, 1),
              ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(getState(context.get(), 0, state), ZANT_FUNCTION_NOT_SUPPORTED);
    // On a stock adapter both calls are refused before any traced access, so no chip key is
    // touched either.
    EXPECT_TRUE(home.trace().empty());
}

} // namespace
