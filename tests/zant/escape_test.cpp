// The packets the display driver receives for each escape family, and how
// the library reads the driver's answers.
#include "kt/zant/context.h"
#include "kt/zant/escape.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::DirectEscape;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::kDriverQueryEscape;
using kt::platform::escape::QuerySubfunction;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::wordAt;
using kt::test::wordBytes;
namespace escape = kt::zant::escape;

// Copies the float's representation unchanged into an integer, so 1.0f becomes 0x3F800000 and not
// 1. memcpy does this without reading the float through a pointer of another type, which the
// language leaves undefined.
uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Creating the context is what sends the query, so here the trace has to be on before
// ScopedContext is built. Tests that turn it on afterwards do so to keep this query out of their
// counts.
TEST(DriverQueryEscape, RegistryPathRequestIsAHeaderOnlyPacket) {
    SimHome home("720q");
    home.setTrace(true);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);

    const auto queries = home.escapes(kDriverQueryEscape);
    ASSERT_EQ(queries.size(), 1u);
    // The first word is the packet's size in bytes and includes the header itself: four words of 4
    // bytes make 16.
    EXPECT_EQ(queries[0].in, wordBytes({16, wireValue(QuerySubfunction::GetRegistryPath), 0, 0}));
    EXPECT_EQ(queries[0].outSize, 1288);
    EXPECT_EQ(queries[0].ret, 0);
    // The path starts after the answer's first 4-byte word. The string constructor stops at the
    // first zero byte, so the comparison relies on the driver ending the path with one.
    const std::string answered(reinterpret_cast<const char*>(queries[0].out.data()) + 4);
    EXPECT_EQ(answered, context->driverKeyPath);
}

TEST(DriverQueryEscape, PayloadFollowsTheHeaderInOneRequest) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    // {1032, then 256 entries of three colour bytes and a zero, then 4 zeros}
    std::vector<uint8_t> payload = wordBytes({1032});
    // The three colour bytes follow different patterns, so a swapped or shifted channel would
    // change the packet. Entry 10, for instance, is 10, 245, 5, 0.
    for (int i = 0; i < 256; ++i)
        payload.insert(payload.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    // The size word and the entries fill 4 + 256 * 4 = 1028 bytes, and growing the vector to 1032
    // adds the closing zeros.
    payload.resize(1032, 0);
    const int32_t result = escape::sendDriverQuery(
        context->hdc, QuerySubfunction::SetStockGammaRamp, 1, payload.data(), 1032, 0, nullptr);
    // This family reports success as zero, unlike the board escapes, whose senders return a bool.
    EXPECT_EQ(result, 0);

    const auto queries = home.escapes(kDriverQueryEscape);
    ASSERT_EQ(queries.size(), 1u);
    // The outer size is 16 + 1032 = 1048, while the payload keeps its own size word of 1032. The
    // third header word is the 1 passed to sendDriverQuery.
    std::vector<uint8_t> expected =
        wordBytes({1048, wireValue(QuerySubfunction::SetStockGammaRamp), 1, 0});
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(queries[0].in, expected);
    EXPECT_EQ(queries[0].outSize, 0);
}

// One row per shape of board escape: the words the builder is given and the
// exact request and answer size the driver sees.
struct BoardPacketCase {
    const char* name;
    // The builder templates differ in type from row to row, and std::function gives them one
    // signature so that a single test body can run them all.
    std::function<bool(kt::platform::DeviceContext)> send;
    std::vector<uint8_t> request;
    // Zero for an escape that only sets something, otherwise 4 bytes for each answer word.
    int32_t answerBytes;
};

class BoardEscapePackets : public testing::TestWithParam<BoardPacketCase> {};

TEST_P(BoardEscapePackets, DriverReceivesHeaderThenArgumentWords) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    EXPECT_TRUE(GetParam().send(context->hdc));

    const auto sent = home.escapes(kBoardEscape);
    // Stops the test before sent[0] is read if nothing was recorded, and also catches a request
    // sent twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].in, GetParam().request);
    EXPECT_EQ(sent[0].outSize, GetParam().answerBytes);
}

// The row lambdas run long after the table is built and capture nothing, so their answers need
// storage that outlives the table's construction. The values written here are not checked, only
// the answer size is.
uint32_t scratch[8];

// A request's size word is 8 bytes of header plus 4 for each argument: no argument gives 8, one
// gives 12, five give 28.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BoardEscapePackets,
    testing::Values(
        BoardPacketCase{"NoArgumentsOneAnswerWord",
                        [](auto dc) {
                            return escape::boardGet<BoardSubfunction::GetDeviceId>(dc, &scratch[0]);
                        },
                        wordBytes({8, wireValue(BoardSubfunction::GetDeviceId)}), 4},
        BoardPacketCase{"ChannelLockCarriesZeroFirst",
                        [](auto dc) {
                            return escape::boardSet<BoardSubfunction::SetChannelLockMode>(dc, 0u,
                                                                                          3u);
                        },
                        wordBytes({16, wireValue(BoardSubfunction::SetChannelLockMode), 0, 3}), 0},
        BoardPacketCase{"GetWithArgument",
                        [](auto dc) {
                            // The array separates words to send from pointers to fill: its one
                            // element lengthens the request to 12 bytes, and the pointer adds 4 to
                            // the answer size.
                            return escape::boardGet<BoardSubfunction::GetVideoDelay>(
                                dc, std::array<uint32_t, 1>{1}, &scratch[0]);
                        },
                        wordBytes({12, wireValue(BoardSubfunction::GetVideoDelay), 1}), 4},
        BoardPacketCase{"FloatsTravelAsBitPatterns",
                        [](auto dc) {
                            // A conversion to integer would turn 2.2f into 2, so the expected
                            // words are built with bitsOf. The leading 1u is an ordinary integer
                            // word.
                            return escape::boardSet<BoardSubfunction::SetGammaValues>(dc, 1u, 0.5f,
                                                                                      1.0f, 2.2f);
                        },
                        wordBytes({24, wireValue(BoardSubfunction::SetGammaValues), 1, bitsOf(0.5f),
                                   bitsOf(1.0f), bitsOf(2.2f)}),
                        0},
        BoardPacketCase{
            "FiveWordsInCallerOrder",
            [](auto dc) {
                // Five different, descending values make any reordering of the words visible.
                return escape::boardSet<BoardSubfunction::SetIntraSpatialTile>(dc, 5u, 4u, 3u, 2u,
                                                                               1u);
            },
            wordBytes({28, wireValue(BoardSubfunction::SetIntraSpatialTile), 5, 4, 3, 2, 1}), 0},
        BoardPacketCase{"FourAnswerWords",
                        [](auto dc) {
                            // Four output pointers raise the answer size to 16 but leave the
                            // request at its 8-byte header.
                            return escape::boardGet<BoardSubfunction::GetSpatialTile>(
                                dc, &scratch[0], &scratch[1], &scratch[2], &scratch[3]);
                        },
                        wordBytes({8, wireValue(BoardSubfunction::GetSpatialTile)}), 16},
        BoardPacketCase{"EmptyRecordListIsJustTheHeader",
                        [](auto dc) {
                            return escape::sendBoardEscape(dc, BoardSubfunction::SetCustomModes,
                                                           nullptr, 0, nullptr, 0, nullptr, 0);
                        },
                        wordBytes({8, wireValue(BoardSubfunction::SetCustomModes)}), 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BoardEscape, LargePayloadFollowsTheArguments) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    std::vector<uint8_t> ramp(escape::kGammaRampBytes);
    // Mixing in the high byte of the index keeps the pattern from repeating every 256 bytes: byte
    // 0 is 0, but byte 256 is 1. A block copied to the wrong offset therefore shows.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i ^ (i >> 8));
    const uint32_t output = 1;
    EXPECT_TRUE(escape::sendBoardEscape(context->hdc, BoardSubfunction::SetGammaRamp, &output, 1,
                                        ramp.data(), uint32_t(ramp.size()), nullptr, 0));

    const auto sent = home.escapes(kBoardEscape);
    ASSERT_EQ(sent.size(), 1u);
    // 8 bytes of header, 4 for the output index and 6144 of ramp. It is an ASSERT because the
    // checks below read at fixed offsets.
    ASSERT_EQ(sent[0].in.size(), 6156u);
    EXPECT_EQ(wordAt(sent[0].in, 0), 6156u);
    EXPECT_EQ(wordAt(sent[0].in, 1), wireValue(BoardSubfunction::SetGammaRamp));
    EXPECT_EQ(wordAt(sent[0].in, 2), 1u);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), sent[0].in.begin() + 12));
}

TEST(DirectBoardEscape, RawArgumentWithoutHeader) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    const uint32_t request[3] = {1, 0x2B, 0x55};
    EXPECT_TRUE(escape::sendDirectEscape(context->hdc, DirectEscape::SetLM80Register, request, 12,
                                         nullptr, 0));

    // A direct escape has its own code, so the trace is searched for that code and not for
    // kBoardEscape.
    const auto sent = home.escapes(wireValue(DirectEscape::SetLM80Register));
    ASSERT_EQ(sent.size(), 1u);
    // Only the caller's 12 bytes arrive, with no size or subfunction word in front.
    EXPECT_EQ(sent[0].in, wordBytes({1, 0x2B, 0x55}));
    EXPECT_EQ(sent[0].outSize, 0);
}

// The two families read the driver's result in opposite senses.
TEST(SuccessSense, NegativeBoardEscapeResultIsSuccessAndTheAnswerIsUsed) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // The fault gives the escape code, the subfunction and the outcome. It is set after the
    // context exists, so creation runs without it.
    home.setFault("escape=0x6000060:0x80000009:negative");

    uint32_t id = 0;
    EXPECT_EQ(zantGetDeviceId(context.get(), &id), ZANT_NO_ERROR);
    EXPECT_EQ(id, uint32_t(ZANT_DEVID_KT720Q_256M));
}

TEST(SuccessSense, ZeroBoardEscapeResultIsFailureAndLeavesTheOutParameter) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setFault("escape=0x6000060:0x80000009:fail");

    // A marker value tells an untouched parameter from one that was cleared to zero.
    uint32_t id = 0xDEADBEEF;
    EXPECT_EQ(zantGetDeviceId(context.get(), &id), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(id, 0xDEADBEEFu);
}

TEST(SuccessSense, NonZeroDriverQueryResultIsFailureEvenWithAnAnswer) {
    // Zero is the only success here, so both outcomes must fail, although a negative result counts
    // as success for a board escape.
    for (const char* action : {"fail", "negative"}) {
        SCOPED_TRACE(action);
        SimHome home("radeon-9800pro");
        ScopedContext context;
        ASSERT_NE(context.get(), nullptr);
        home.setFault(std::string("escape=0x7306:0x140005:") + action);

        uint32_t id = 0xDEADBEEF;
        EXPECT_EQ(zantGetDeviceId(context.get(), &id), ZANT_INVALID_PARAMETER);
        EXPECT_EQ(id, 0xDEADBEEFu);
    }
}

TEST(SuccessSense, FailedRegistryPathQueryMeansNoContext) {
    for (const char* action : {"fail", "negative"}) {
        SCOPED_TRACE(action);
        SimHome home("720q");
        // The fault must come before ScopedContext, because the registry path query is sent while
        // the context is being created.
        home.setFault(std::string("escape=0x7306:0x110004:") + action);
        ScopedContext context;
        EXPECT_EQ(context.get(), nullptr);
    }
}

} // namespace
