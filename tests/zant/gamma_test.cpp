// Gamma: the ramps the driver receives for each adapter kind, the values it
// keeps, the enable switches, and the values that are refused.
#include "kt/zant/context.h"
#include "kt/zant/gamma_ramp.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::kDriverQueryEscape;
using kt::platform::escape::QuerySubfunction;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::wordAt;
using kt::test::wordBytes;
namespace gamma = kt::zant::gamma;

// Comparisons such as less-than and greater-than are false for NaN, so a range test that only
// looks for values below 0 or above 4 would let it pass. The refused cases below use it for that
// reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t bitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Entry i of colour c of the ramp in a 0x80000004 request (after the
// 12-byte header and output index).
uint16_t boardEntry(const std::vector<uint8_t>& request, uint32_t colour, uint32_t i) {
    uint16_t entry = 0;
    // The ramp holds all 1024 entries of one colour before the next colour starts, at two bytes an
    // entry. Entry 128 of green is at 12 + 2 * (1024 + 128) = 2316. Nothing checks the range, so
    // the request must hold the full 6156 bytes.
    std::memcpy(&entry, request.data() + 12 + 2 * (colour * 1024 + i), 2);
    return entry;
}

// Entry i of colour c of a stock request (16-byte header, size word).
uint8_t stockEntry(const std::vector<uint8_t>& request, uint32_t colour, uint32_t i) {
    // Here the colours are interleaved, four bytes to an entry, unlike the board ramp. Entry 128
    // of red is at 16 + 4 + 512 = 532. The request must be long enough, as the index is not
    // checked.
    return request[16 + 4 + 4 * i + colour];
}

std::vector<uint16_t> curve(float gammaValue, uint32_t entries) {
    std::vector<uint16_t> values(entries);
    gamma::buildCurve(gammaValue, entries, values.data());
    return values;
}

// --- zantSetGammaValues on a board adapter -----------------------------------

class BoardGamma : public testing::Test {
protected:
    // Members are constructed in the order they are declared, so the simulated machine exists
    // before the context is created and outlives it on destruction. Swapping the two would break
    // both.
    SimHome home_{"720q"};
    ScopedContext context_;

    // Tracing starts only once the context exists, so the escapes sent during creation don't count
    // in the tests. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override {
        ASSERT_NE(context_.get(), nullptr);
        home_.setTrace(true);
    }
};

TEST_F(BoardGamma, RampThenValuesOnThePrimaryContext) {
    // Each colour gets its own gamma, so a mix-up between channels changes an entry or a word
    // checked below.
    ASSERT_EQ(zantSetGammaValues(context_.get(), 1, 1.0f, 2.2f, 4.0f), ZANT_NO_ERROR);

    // Taken before the values are read back, so the count covers the set call alone.
    const auto sent = home_.escapes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, kBoardEscape);
    ASSERT_EQ(sent[0].in.size(), 6156u);
    EXPECT_EQ(wordAt(sent[0].in, 0), 6156u);
    EXPECT_EQ(wordAt(sent[0].in, 1), wireValue(BoardSubfunction::SetGammaRamp));
    EXPECT_EQ(wordAt(sent[0].in, 2), 1u);
    // Entries are truncated, not rounded. Even gamma 1.0 therefore falls one short at 512, and
    // green's 128 is 397 from a power of about 397.7.
    EXPECT_EQ(boardEntry(sent[0].in, 0, 512), 511); // red 1.0
    EXPECT_EQ(boardEntry(sent[0].in, 1, 128), 397); // green 2.2
    EXPECT_EQ(boardEntry(sent[0].in, 2, 1), 180);   // blue 4.0
    EXPECT_EQ(sent[1].in, wordBytes({24, wireValue(BoardSubfunction::SetGammaValues), 1,
                                     bitsOf(1.0f), bitsOf(2.2f), bitsOf(4.0f)}));

    float red = 0, green = 0, blue = 0;
    ASSERT_EQ(zantGetGammaValues(context_.get(), 1, &red, &green, &blue), ZANT_NO_ERROR);
    // Exact comparison is right here, since the floats travel as bit patterns and no arithmetic
    // touches them on the way.
    EXPECT_EQ(red, 1.0f);
    EXPECT_EQ(green, 2.2f);
    EXPECT_EQ(blue, 4.0f);
}

TEST_F(BoardGamma, TheDriverKeepsTheRampOfEachOutput) {
    ASSERT_EQ(zantSetGammaValues(context_.get(), 0, 2.2f, 2.2f, 2.2f), ZANT_NO_ERROR);
    const std::vector<uint32_t> words = home_.driverField("gammaRamp");
    // The field comes back as 32-bit words, each holding two 16-bit entries, so it is copied to
    // bytes and then split. Output 0 has the first 6144 bytes (3 colours * 1024 entries * 2 bytes)
    // and output 1 the next 6144.
    std::vector<uint8_t> ramps(4 * words.size());
    std::memcpy(ramps.data(), words.data(), ramps.size());
    std::vector<uint16_t> primary(3 * 1024), secondary(3 * 1024);
    std::memcpy(primary.data(), ramps.data(), 6144);
    std::memcpy(secondary.data(), ramps.data() + 6144, 6144);
    const std::vector<uint16_t> expected = curve(2.2f, 1024);
    for (uint32_t colour = 0; colour < 3; ++colour)
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), primary.begin() + colour * 1024));
    // The value 1 can only be the power-on ramp: at this entry the library's own curve gives 0 for
    // gamma 1.0 and 43 for gamma 2.2.
    EXPECT_EQ(secondary[1], 1); // untouched: the power-on identity ramp
}

struct RefusedCase {
    const char* name;
    uint32_t output;
    float red, green, blue;
};

class RefusedGamma : public testing::TestWithParam<RefusedCase> {};

// Checks the result code and also that the trace stays empty, so the arguments must be judged
// before anything reaches the driver.
TEST_P(RefusedGamma, NothingIsSent) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    const RefusedCase& c = GetParam();
    EXPECT_EQ(zantSetGammaValues(context.get(), c.output, c.red, c.green, c.blue),
              ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(home.trace().empty());
}

// Gammas must lie between 0 and 4 and the output must be 0 or 1. Each row spoils one argument and
// keeps the others valid, except NegativeBeforeOutput, which combines a bad gamma with a bad
// output; both kinds give the same result code.
INSTANTIATE_TEST_SUITE_P(Values, RefusedGamma,
                         testing::Values(RefusedCase{"AboveFour", 0, 4.0001f, 1.0f, 1.0f},
                                         RefusedCase{"NegativeGreen", 0, 1.0f, -0.5f, 1.0f},
                                         RefusedCase{"NegativeBeforeOutput", 2, 1.0f, -0.5f, 1.0f},
                                         RefusedCase{"NaNRed", 0, kNaN, 1.0f, 1.0f},
                                         RefusedCase{"NaNBlue", 0, 1.0f, 1.0f, kNaN},
                                         RefusedCase{"Infinity", 0, 1.0f, INFINITY, 1.0f},
                                         RefusedCase{"OutputTwo", 2, 1.0f, 1.0f, 1.0f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BoardGamma, BothBoundsAreAccepted) {
    // The range includes its ends, so 0.0 and 4.0 themselves must pass.
    EXPECT_EQ(zantSetGammaValues(context_.get(), 0, 0.0f, 4.0f, 0.0f), ZANT_NO_ERROR);
}

// -0.0 is taken as 0.0: the same ramp, and +0.0 is what the driver keeps.
TEST_F(BoardGamma, NegativeZeroIsZero) {
    ASSERT_EQ(zantSetGammaValues(context_.get(), 0, -0.0f, -0.0f, -0.0f), ZANT_NO_ERROR);
    ASSERT_EQ(zantSetGammaValues(context_.get(), 1, 0.0f, 0.0f, 0.0f), ZANT_NO_ERROR);
    const auto sent = home_.escapes();
    ASSERT_EQ(sent.size(), 4u);
    // Each set call sends a ramp and then its values, so packets 0 and 2 are the two ramps. The
    // comparison starts at byte 12 because the output index before it differs.
    EXPECT_TRUE(std::equal(sent[0].in.begin() + 12, sent[0].in.end(), sent[2].in.begin() + 12));
    // A -0.0 passed through unchanged would appear as 0x80000000, so the zero words prove that the
    // sign was dropped.
    EXPECT_EQ(sent[1].in, wordBytes({24, wireValue(BoardSubfunction::SetGammaValues), 0, 0, 0, 0}));
    // Gamma 0 means an infinite exponent: 1022/1023 raised to it is 0, while 1.0 stays 1 and gives
    // the top entry 1023.
    EXPECT_EQ(boardEntry(sent[0].in, 0, 1022), 0);
    EXPECT_EQ(boardEntry(sent[0].in, 0, 1023), 1023);
}

TEST_F(BoardGamma, FailedRampSendsNoValues) {
    home_.setFault("escape=0x6000060:0x80000004:fail");
    EXPECT_EQ(zantSetGammaValues(context_.get(), 0, 2.2f, 2.2f, 2.2f), ZANT_INVALID_PARAMETER);
    const auto sent = home_.escapes();
    // The failed ramp is itself recorded, so one entry means the values were not attempted after
    // it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, wireValue(BoardSubfunction::SetGammaRamp));
}

TEST_F(BoardGamma, FailedValuesLeaveTheRampLoaded) {
    home_.setFault("escape=0x6000060:0x80000001:fail");
    EXPECT_EQ(zantSetGammaValues(context_.get(), 0, 2.2f, 2.2f, 2.2f), ZANT_INVALID_PARAMETER);
    // Both requests went out and the second one failed. The ramp already loaded is not rolled
    // back, so the driver now holds a new ramp beside its old values.
    EXPECT_EQ(home_.escapes().size(), 2u);
    const std::vector<uint32_t> ramp = home_.driverField("gammaRamp");
    // Two entries share each word with the earlier one in the low half, so the high half of word 0
    // is entry 1.
    EXPECT_EQ(ramp[0] >> 16, 43u); // red entry 1 of gamma 2.2
    float red = 0, green = 0, blue = 0;
    ASSERT_EQ(zantGetGammaValues(context_.get(), 0, &red, &green, &blue), ZANT_NO_ERROR);
    // The local started at 0, so 1.0 has to come from the driver.
    EXPECT_EQ(red, 1.0f); // the driver kept its previous values
}

TEST_F(BoardGamma, GetWithOutputTwoSendsNothing) {
    // No accepted gamma is negative, so -1 shows whether the call wrote to the parameter.
    float red = -1, green = -1, blue = -1;
    EXPECT_EQ(zantGetGammaValues(context_.get(), 2, &red, &green, &blue), ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(home_.trace().empty());
    EXPECT_EQ(red, -1.0f);
}

TEST_F(BoardGamma, FailedGetLeavesTheValues) {
    home_.setFault("escape=0x6000060:0x80000000:fail");
    float red = -1, green = -1, blue = -1;
    EXPECT_EQ(zantGetGammaValues(context_.get(), 0, &red, &green, &blue), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(red, -1.0f);
    EXPECT_EQ(blue, -1.0f);
}

// --- zantSetGammaValues on a stock adapter -----------------------------------

TEST(StockGamma, EachOutputGoesToItsOwnHeadAndTheValuesToThePrimary) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Output 1 is only accepted when the adapter has a second head, so the loop below depends on
    // this.
    ASSERT_EQ(context->hasSecondary, 1u);
    home.setTrace(true);

    for (uint32_t output : {0u, 1u}) {
        SCOPED_TRACE(output);
        // Without this the second pass would count the first pass's packets as well, and sent[0]
        // would belong to output 0.
        home.clearTrace();
        ASSERT_EQ(zantSetGammaValues(context.get(), output, 2.2f, 1.0f, 4.0f), ZANT_NO_ERROR);
        const auto sent = home.escapes();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].code, kDriverQueryEscape);
        // The ramp goes to the head that shows the output, while the values further down go to
        // DISPLAY1 for both outputs.
        EXPECT_EQ(sent[0].device, output == 0 ? "\\\\.\\DISPLAY1" : "\\\\.\\DISPLAY2");
        ASSERT_EQ(sent[0].in.size(), 1048u);
        // Four header words and the payload's own size word: 1032 is 4 + 256 * 4 + 4, and the
        // 16-byte header brings the packet to 1048.
        EXPECT_EQ(
            std::vector<uint8_t>(sent[0].in.begin(), sent[0].in.begin() + 20),
            wordBytes({1048, wireValue(QuerySubfunction::SetStockGammaRamp), output, 0, 1032}));
        EXPECT_EQ(sent[0].outSize, 0);
        // Gamma 2.2 puts this entry at about 186.4, which is cut to 186. Red and green differ
        // here, so swapped channels would be caught.
        EXPECT_EQ(stockEntry(sent[0].in, 0, 128), 186); // red 2.2
        EXPECT_EQ(stockEntry(sent[0].in, 1, 128), 128); // green 1.0
        EXPECT_EQ(stockEntry(sent[0].in, 2, 255), 255);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(sent[0].in[16 + 4 + 4 * i + 3], 0) << i;
        // Word 261 starts at byte 1044, the last four bytes of the 1048-byte packet.
        EXPECT_EQ(wordAt(sent[0].in, 4 + 257), 0u); // the four closing zero bytes
        EXPECT_EQ(sent[1].code, kBoardEscape);
        EXPECT_EQ(sent[1].device, "\\\\.\\DISPLAY1");
        EXPECT_EQ(sent[1].in, wordBytes({24, wireValue(BoardSubfunction::SetGammaValues), output,
                                         bitsOf(2.2f), bitsOf(1.0f), bitsOf(4.0f)}));
    }
    EXPECT_EQ(home.driverField("stockGammaLoaded", 1), (std::vector<uint32_t>{1}));
}

// A board whose second head is a stock adapter's secondary: gamma output 1
// is the board's, a board ramp on the board's context; the stock head gets
// nothing.
TEST(BoardWithAStockSecondaryHead, GammaOutputOneGoesToTheBoardAsABoardRamp) {
    SimHome home("720q");
    // The head has to be added before the context is created, since hasSecondary is checked on the
    // finished context. With it set, output 1 could be taken for the stock head, which is the
    // mistake this test guards against.
    kt::test::addStockSecondaryHead(home);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    ASSERT_EQ(context->hasSecondary, 1u);
    home.setTrace(true);
    ASSERT_EQ(zantSetGammaValues(context.get(), 1, 2.2f, 2.2f, 2.2f), ZANT_NO_ERROR);
    // Read without a code filter, so a driver query sent to the stock head would raise the count
    // above two.
    const auto sent = home.escapes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, kBoardEscape);
    EXPECT_EQ(sent[0].device, "\\\\.\\DISPLAY1");
    ASSERT_EQ(sent[0].in.size(), 12u + 6144u);
    EXPECT_EQ(wordAt(sent[0].in, 1), wireValue(BoardSubfunction::SetGammaRamp));
    EXPECT_EQ(wordAt(sent[0].in, 2), 1u); // output 1
    EXPECT_EQ(boardEntry(sent[0].in, 1, 128), 397);
    EXPECT_EQ(sent[1].code, kBoardEscape);
    EXPECT_EQ(sent[1].device, "\\\\.\\DISPLAY1");
}

TEST(StockGamma, SecondOutputWithoutASecondaryHeadSendsNothing) {
    SimHome home("radeon-9800pro");
    // This is a copy, so the change takes effect only through setMachine, and that must happen
    // before the context is created.
    kt::sim::Machine machine = home.machine();
    machine.devices.pop_back(); // only the primary head
    home.setMachine(machine);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    ASSERT_EQ(context->hasSecondary, 0u);
    home.setTrace(true);

    EXPECT_EQ(zantSetGammaValues(context.get(), 1, 2.2f, 2.2f, 2.2f), ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(home.trace().empty());
    // The same context still accepts output 0, so the refusal above was about the missing head and
    // not the adapter.
    EXPECT_EQ(zantSetGammaValues(context.get(), 0, 2.2f, 2.2f, 2.2f), ZANT_NO_ERROR);
}

TEST(StockGamma, FailedStockRampSendsNoValues) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setFault("escape=0x7306:0x120007:fail");
    home.setTrace(true);
    EXPECT_EQ(zantSetGammaValues(context.get(), 0, 2.2f, 2.2f, 2.2f), ZANT_INVALID_PARAMETER);
    // Only the failed ramp is recorded. As on a board, the values are sent only after the ramp
    // succeeds.
    EXPECT_EQ(home.escapes().size(), 1u);
}

// --- the enable switches -------------------------------------------------------

struct EnableCase {
    const char* name;
    // Function pointers let one set of tests cover the digital and analog calls, which share a
    // subfunction and differ in the stage word alone.
    int32_t (*set)(ZantContext, uint32_t, uint32_t);
    int32_t (*get)(ZantContext, uint32_t, uint32_t*);
    uint32_t stage;
};

class GammaEnable : public testing::TestWithParam<EnableCase> {};

TEST_P(GammaEnable, OutputAndStageTravelInTheRequest) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    const EnableCase& c = GetParam();

    ASSERT_EQ(c.set(context.get(), 1, 7), ZANT_NO_ERROR); // passed on unreduced
    uint32_t enable = 0;
    ASSERT_EQ(c.get(context.get(), 1, &enable), ZANT_NO_ERROR);
    EXPECT_EQ(enable, 7u);
    const auto sent = home.escapes();
    ASSERT_EQ(sent.size(), 2u);
    // Set carries output, stage and value, so 8 + 3 * 4 = 20 bytes. Get leaves out the value and
    // asks for one answer word instead.
    EXPECT_EQ(sent[0].in,
              wordBytes({20, wireValue(BoardSubfunction::SetGammaEnable), 1, c.stage, 7}));
    EXPECT_EQ(sent[1].in, wordBytes({16, wireValue(BoardSubfunction::GetGammaEnable), 1, c.stage}));
    EXPECT_EQ(sent[1].outSize, 4);

    // Emptied first, so that the check below speaks only for the two refused calls.
    home.clearTrace();
    EXPECT_EQ(c.set(context.get(), 2, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(c.get(context.get(), 2, &enable), ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(home.trace().empty());
}

TEST_P(GammaEnable, StockAdapterIsRefusedBeforeTheOutput) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t enable = 0;
    // Output 2 is an invalid parameter on a board, but here it gives the same answer as 0 and 1.
    // The adapter kind is therefore checked before the output range.
    for (uint32_t output : {0u, 1u, 2u}) {
        EXPECT_EQ(GetParam().set(context.get(), output, 1), ZANT_FUNCTION_NOT_SUPPORTED);
        EXPECT_EQ(GetParam().get(context.get(), output, &enable), ZANT_FUNCTION_NOT_SUPPORTED);
    }
}

TEST_P(GammaEnable, FailedGetLeavesTheValue) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setFault("escape=0x6000060:0x80000002:fail");
    // Neither the 0 a cleared parameter would hold nor a value set earlier in the test, so an
    // unwanted write would show.
    uint32_t enable = 42;
    EXPECT_EQ(GetParam().get(context.get(), 0, &enable), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(enable, 42u);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, GammaEnable,
    testing::Values(EnableCase{"Digital", zantSetDigitalGammaEnable, zantGetDigitalGammaEnable, 0},
                    EnableCase{"Analog", zantSetAnalogGammaEnable, zantGetAnalogGammaEnable, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// --- complete ramps away from 1.0, 2.2 and 4.0 ---------------------------------

// FNV-1a over a ramp's entries: the whole ramp in one number.
uint32_t rampHash(const std::vector<uint16_t>& entries) {
    // Mixes in whole 16-bit entries and not single bytes, so the result differs from a byte-wise
    // FNV-1a of the same data. The multiplication wraps modulo 2^32, which is well defined for
    // unsigned integers, and makes the order of the entries matter.
    uint32_t hash = 2166136261u;
    for (const uint16_t entry : entries) {
        hash ^= entry;
        hash *= 16777619u;
    }
    return hash;
}

// Every entry within one of the power the ramp approximates, rising.
void expectNearThePower(const std::vector<uint16_t>& ramp, float gammaValue) {
    // The power is computed on a 0 to 1 scale and stretched back to this top entry, 1023 or 255.
    const double top = double(ramp.size() - 1);
    for (size_t i = 0; i < ramp.size(); ++i) {
        const double power = std::pow(double(i) / top, 1.0 / double(gammaValue)) * top;
        // Truncation alone can leave an entry almost one below the power, as with 43 for about
        // 43.8. A failed ASSERT leaves this helper only, and the caller carries on.
        ASSERT_LE(std::fabs(double(ramp[i]) - power), 1.0) << "entry " << i;
        if (i > 0) {
            // Equal neighbours are allowed: gammas below 1 flatten the dark end, where many
            // entries are cut to 0.
            ASSERT_GE(ramp[i], ramp[i - 1]) << "entry " << i;
        }
    }
}

struct RampCase {
    float gamma;
    // The two ramps have different lengths and entry ranges, so each gamma needs a hash for either
    // kind.
    uint32_t boardHash, stockHash; // 1024 and 256 entries
};

// The hashes are of the ramps this library has always sent; the entries are
// also checked against the power on their own.
const RampCase kRampCases[] = {
    {0.45f, 0x5E6AB685u, 0xA7F0A705u},
    {0.8f, 0x300A279Cu, 0xFBE2FF71u},
    {3.9f, 0x8CC3B575u, 0xFC98A482u},
    {3.99f, 0xE0C235FDu, 0x500D50E2u},
};

// Where a complete ramp goes: a board's 1024-entry ramp in its own escape,
// a stock adapter's 256 entries in the standard one.
struct RampTarget {
    const char* preset;
    int32_t escape;
    uint32_t entries;
    // Hides the layout, planar on a board and interleaved on a stock adapter, so that the loop can
    // read both alike.
    uint16_t (*entry)(const std::vector<uint8_t>& request, uint32_t colour, uint32_t i);
    // A pointer to member that picks the column of RampCase belonging to this adapter kind.
    uint32_t RampCase::*hash;
};

void expectCompleteRamps(const RampTarget& target) {
    SimHome home(target.preset);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    for (const RampCase& c : kRampCases) {
        SCOPED_TRACE(c.gamma);
        home.clearTrace();
        ASSERT_EQ(zantSetGammaValues(context.get(), 0, c.gamma, c.gamma, c.gamma), ZANT_NO_ERROR);
        // On a board the values share the ramp's escape code, so two packets match, and on a stock
        // adapter just the ramp does. Hence at least one is required, and the ramp is the first in
        // both cases.
        const auto sent = home.escapes(target.escape);
        ASSERT_GE(sent.size(), 1u);
        for (uint32_t colour = 0; colour < 3; ++colour) {
            std::vector<uint16_t> ramp(target.entries);
            for (uint32_t i = 0; i < target.entries; ++i)
                ramp[i] = target.entry(sent[0].in, colour, i);
            // The hash pins the exact entries but cannot say which one changed. The check after it
            // names the entry when the curve itself is off.
            EXPECT_EQ(rampHash(ramp), c.*target.hash) << "colour " << colour;
            expectNearThePower(ramp, c.gamma);
        }
    }
}

TEST(CompleteRamps, BoardRampsAtGammasBelowOneAndNearFour) {
    expectCompleteRamps({"720q", kBoardEscape, 1024, boardEntry, &RampCase::boardHash});
}

TEST(CompleteRamps, StockRampsAtGammasBelowOneAndNearFour) {
    expectCompleteRamps({"radeon-9800pro", kDriverQueryEscape, 256,
                         [](const std::vector<uint8_t>& request, uint32_t colour, uint32_t i) {
                             // stockEntry returns a byte and RampTarget wants 16 bits, so a
                             // wrapper widens it. It captures nothing and can therefore convert to
                             // a plain function pointer.
                             return uint16_t(stockEntry(request, colour, i));
                         },
                         &RampCase::stockHash});
}

TEST(GammaNullContext, EveryFunctionAnswersInvalidParameter) {
    float f = 0;
    uint32_t u = 0;
    // The remaining arguments are valid, which leaves the null context as the only reason for
    // refusal.
    EXPECT_EQ(zantSetGammaValues(nullptr, 0, 1, 1, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetGammaValues(nullptr, 0, &f, &f, &f), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantSetDigitalGammaEnable(nullptr, 0, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetAnalogGammaEnable(nullptr, 0, &u), ZANT_INVALID_PARAMETER);
}

} // namespace
