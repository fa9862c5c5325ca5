// The board escape 0x6000060: every set is kept and its get answers it, the
// driver checks sizes and word 0, and only boards answer it.
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/driver/board_escape.h"
#include "seam/escape_codes.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string_view>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::wireValue;
using kt::test::Answer;
using kt::test::Bytes;
using kt::test::DriverClient;
using kt::test::floatBits;
using kt::test::SimHome;
using kt::test::wordAt;
using kt::test::wordBytes;
using kt::test::wordsOf;

// The test framework builds a new fixture for each test, so a value one test sets is not there for
// the next. IndexesOutOfRangeAreRefused counts on this when it expects both video delays still at
// 0. Within one test, sets add up on the same machine.
class BoardEscape : public testing::Test {
protected:
    // Declared before driver_, so the simulated machine exists before the client is constructed
    // and outlives it on the way down.
    SimHome home_{"720q"};
    DriverClient driver_;
};

// A set subfunction and the get that answers what it kept.
struct RoundTrip {
    // Goes into the failure trace, since all rows run through one loop and a failed check would
    // not otherwise tell which row it belongs to.
    const char* what;
    BoardSubfunction set;
    // Only the words particular to the subfunction. For gamma enable {1, 1, 7} they are output,
    // stage and value, and the get repeats the first two to pick the slot.
    std::vector<uint32_t> setArgs;
    BoardSubfunction get;
    std::vector<uint32_t> getArgs;
    // Also fixes the output size the get asks for, at four bytes a word, so a row with a wrong
    // number of words fails as refused rather than as unequal.
    std::vector<uint32_t> answer;
};

// clang-format off
const RoundTrip kRoundTrips[] = {
    {"gamma values, output 1",
     BoardSubfunction::SetGammaValues, {1, floatBits(0.5f), floatBits(1.5f), floatBits(2.2f)},
     BoardSubfunction::GetGammaValues, {1}, {floatBits(0.5f), floatBits(1.5f), floatBits(2.2f)}},
    {"analog gamma enable, output 1", BoardSubfunction::SetGammaEnable, {1, 1, 7},
     BoardSubfunction::GetGammaEnable, {1, 1}, {7}},
    {"genlock mode", BoardSubfunction::SetGenlockMode, {2},
     BoardSubfunction::GetGenlockMode, {}, {2}},
    {"swap interval beyond 15", BoardSubfunction::SetSwapInterval, {16},
     BoardSubfunction::GetSwapInterval, {}, {16}},
    {"swap timeout", BoardSubfunction::SetSwapTimeout, {500},
     BoardSubfunction::GetSwapTimeout, {}, {500}},
    {"video delay, output 1", BoardSubfunction::SetVideoDelay, {1, 33},
     BoardSubfunction::GetVideoDelay, {1}, {33}},
    {"channel lock mode", BoardSubfunction::SetChannelLockMode, {0, 4},
     BoardSubfunction::GetChannelLockMode, {0}, {4}},
    {"value 0x17", BoardSubfunction::UnusedSet17, {0xABCD},
     BoardSubfunction::UnusedGet18, {}, {0xABCD}},
    {"genlock method", BoardSubfunction::SetGenlockMethod, {2},
     BoardSubfunction::GetGenlockMethod, {}, {2}},
    {"channel lock test", BoardSubfunction::SetChannelLockTestMode, {1},
     BoardSubfunction::GetChannelLockTestValue, {}, {1}},
    {"overlap enable", BoardSubfunction::SetVideoOverlapEnable, {1},
     BoardSubfunction::GetVideoOverlapEnable, {}, {1}},
    {"overlap pixels", BoardSubfunction::SetVideoOverlapPixels, {64},
     BoardSubfunction::GetVideoOverlapPixels, {}, {64}},
    {"sensor mode", BoardSubfunction::SetSensorMode, {3},
     BoardSubfunction::GetSensorMode, {}, {3}},
    {"sync mode", BoardSubfunction::SetSyncMode, {1},
     BoardSubfunction::GetSyncMode, {}, {1}},
    {"spatial tiling mode", BoardSubfunction::SetSpatialTilingMode, {2},
     BoardSubfunction::GetSpatialTilingMode, {}, {2}},
    {"spatial tile", BoardSubfunction::SetSpatialTile, {1, 2, 3, 4},
     BoardSubfunction::GetSpatialTile, {}, {1, 2, 3, 4}},
    {"intra spatial tile mode", BoardSubfunction::SetIntraSpatialTileMode, {1},
     BoardSubfunction::GetIntraSpatialTileMode, {}, {1}},
    {"intra spatial tile", BoardSubfunction::SetIntraSpatialTile, {5, 6, 7, 8, 9},
     BoardSubfunction::GetIntraSpatialTile, {}, {5, 6, 7, 8, 9}},
    {"supertiling mode", BoardSubfunction::SetSupertilingMode, {4},
     BoardSubfunction::GetSupertilingMode, {}, {4}},
    {"ext TI enable", BoardSubfunction::SetExtTIEnable, {1},
     BoardSubfunction::GetExtTIEnable, {}, {1}},
    {"ext TI attributes", BoardSubfunction::SetExtTIAttributes, {0x11, 0x22},
     BoardSubfunction::GetExtTIAttributes, {}, {0x11, 0x22}},
    {"multi-chip MSAA mode", BoardSubfunction::SetMultiChipAntialiasingMode, {3},
     BoardSubfunction::GetMultiChipAntialiasingMode, {}, {3}},
    {"enhanced video mode", BoardSubfunction::SetEnhancedVideoMode, {5},
     BoardSubfunction::GetEnhancedVideoMode, {}, {5}},
};
// clang-format on

TEST_F(BoardEscape, EverySetIsAnsweredByItsGet) {
    // All rows share one machine. Each get follows directly on its own set, so a row needs nothing
    // from the rows before it.
    for (const RoundTrip& trip : kRoundTrips) {
        SCOPED_TRACE(trip.what);
        // A return of 0 means the driver refused the escape, anything else that it took it. Sets
        // have no answer and so ask for 0 output bytes.
        EXPECT_NE(driver_.board(trip.set, trip.setArgs, 0).ret, 0);
        // The size has to match the subfunction exactly: three gamma values ask for 12 bytes, the
        // five words of the intra spatial tile for 20.
        const Answer answer =
            driver_.board(trip.get, trip.getArgs, uint32_t(4 * trip.answer.size()));
        // Ends the whole test on a refusal, so the words below are compared only when the driver
        // has answered.
        ASSERT_NE(answer.ret, 0);
        EXPECT_EQ(wordsOf(answer.out), trip.answer);
    }
}

// Both outputs are written before either is read. With one slot shared between them, output 0
// would answer 20 instead of 10.
TEST_F(BoardEscape, PerOutputValuesAreKeptApart) {
    ASSERT_NE(driver_.board(BoardSubfunction::SetVideoDelay, {0, 10}, 0).ret, 0);
    ASSERT_NE(driver_.board(BoardSubfunction::SetVideoDelay, {1, 20}, 0).ret, 0);
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetVideoDelay, {0}, 4).out, 0), 10u);
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetVideoDelay, {1}, 4).out, 0), 20u);

    // The words are output, stage and value, where stage 0 is digital and stage 1 analog. Only the
    // digital stage of output 0 is written here.
    ASSERT_NE(driver_.board(BoardSubfunction::SetGammaEnable, {0, 0, 0}, 0).ret,
              0); // digital off on output 0
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetGammaEnable, {0, 0}, 4).out, 0), 0u);
    // Nothing in this test sets the analog stage, so the 1 is its starting value and shows that
    // the write to stage 0 did not spill over.
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetGammaEnable, {0, 1}, 4).out, 0),
              1u); // analog still on
}

// No get reads these back, so the test looks at the fields of the driver's stored state instead.
// Subfunctions that carry words keep them as sent, while 15 and 16 carry none and are counted.
TEST_F(BoardEscape, SetsWithoutAGetKeepTheirValues) {
    EXPECT_NE(driver_.board(BoardSubfunction::PreSetModeDynamic, {1, 2, 3, 4}, 0).ret, 0);
    EXPECT_NE(driver_.board(BoardSubfunction::SetModeDynamic, {9}, 0).ret, 0);
    EXPECT_NE(driver_.board(BoardSubfunction::UnusedSet3C, {0x3C3C}, 0).ret, 0);
    // Called twice and 16 once, so that the expected 2 and 1 tell a counter from a mere flag and
    // show that the two are counted apart.
    EXPECT_NE(driver_.board(BoardSubfunction::Unused15, {}, 0).ret, 0);
    EXPECT_NE(driver_.board(BoardSubfunction::Unused15, {}, 0).ret, 0);
    EXPECT_NE(driver_.board(BoardSubfunction::Unused16, {}, 0).ret, 0);
    EXPECT_EQ(home_.driverField("preSetModeDynamic"), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(home_.driverField("setModeDynamic"), (std::vector<uint32_t>{9}));
    EXPECT_EQ(home_.driverField("subfunction3CValue"), (std::vector<uint32_t>{0x3C3C}));
    EXPECT_EQ(home_.driverField("subfunction15Calls"), (std::vector<uint32_t>{2}));
    EXPECT_EQ(home_.driverField("subfunction16Calls"), (std::vector<uint32_t>{1}));
}

// Outputs, gamma stages and sensor sets all have the valid indexes 0 and 1, so 2 is the first
// value out of range. The sizes are the right ones, which leaves the index as the only ground for
// refusal.
TEST_F(BoardEscape, IndexesOutOfRangeAreRefused) {
    EXPECT_EQ(driver_.board(BoardSubfunction::SetVideoDelay, {2, 5}, 0).ret, 0); // output 2
    EXPECT_EQ(driver_.board(BoardSubfunction::GetVideoDelay, {2}, 4).ret, 0);
    EXPECT_EQ(driver_.board(BoardSubfunction::SetGammaEnable, {0, 2, 1}, 0).ret, 0); // stage 2
    EXPECT_EQ(driver_.board(BoardSubfunction::SetGammaValues, {2, 0, 0, 0}, 0).ret, 0);
    // The round trip above sends {0, 4} and is accepted. Here the value would do, but the leading
    // word is 1.
    EXPECT_EQ(driver_.board(BoardSubfunction::SetChannelLockMode, {1, 2}, 0).ret,
              0); // first word not 0
    EXPECT_EQ(driver_.board(BoardSubfunction::GetChannelLockMode, {1}, 4).ret, 0);
    // A sensor block is 10 bytes, so the size asked for is valid and only the set index is not.
    EXPECT_EQ(driver_.board(BoardSubfunction::GetSensorBlock, {2}, 10).ret, 0); // sensor set 2
    // A refused set must write nothing: the 5 sent for output 2 has reached neither of the two
    // delays.
    EXPECT_EQ(home_.driverField("videoDelay"), (std::vector<uint32_t>{0, 0}));
}

// Builds the requests from the driver's own table, so a row added there is tested without a change
// here. Every request starts out valid and is then spoiled in one way at a time.
TEST_F(BoardEscape, EveryRowAcceptsItsOwnLayoutAndRefusesOthers) {
    for (const kt::sim::SubfunctionRow& row : kt::sim::subfunctionTable()) {
        SCOPED_TRACE(row.name);
        // A row with variable input is sent its shortest form, 8 bytes, which hold just the size
        // word and the subfunction code.
        const uint32_t in = row.inSize == kt::sim::kVariableInput ? 8 : row.inSize;
        // Where the caller chooses the output size, 0 bytes is a valid choice and has to be
        // accepted as well.
        const uint32_t out = row.outSize == kt::sim::kCallerSizedOutput ? 0 : row.outSize;
        // Word 0 is the request's size in bytes and word 1 the subfunction. The resize fills the
        // arguments with zeros, so an input size of 16 gives {16, code, 0, 0}. Zero is in range
        // for every index, so the arguments cause no refusal of their own.
        std::vector<uint32_t> request{in, wireValue(row.code)};
        request.resize(in / 4, 0);
        EXPECT_NE(driver_.escape(DriverClient::kBoard, wordBytes(request), out).ret, 0);

        // Only the claim changes, not the buffer: a request of 8 bytes now says it has 12.
        request[0] = in + 4; // word 0 is not the size sent
        EXPECT_EQ(driver_.escape(DriverClient::kBoard, wordBytes(request), out).ret, 0);
        // Puts the true size back, so that the checks below each differ from an accepted request
        // in a single point.
        request[0] = in;
        // Rows with variable input are left out, because for them a longer request can be a valid
        // one.
        if (row.inSize != kt::sim::kVariableInput) {
            std::vector<uint32_t> longer = request;
            longer.push_back(0);
            // Word 0 agrees with the longer buffer again, so the request is consistent in itself
            // and only the row's fixed input size can turn it down.
            longer[0] = in + 4;
            EXPECT_EQ(driver_.escape(DriverClient::kBoard, wordBytes(longer), out).ret, 0);
        }
        // The request is the accepted one and only the output is a word too large. Rows sized by
        // the caller have no fixed size to miss.
        if (row.outSize != kt::sim::kCallerSizedOutput) {
            EXPECT_EQ(driver_.escape(DriverClient::kBoard, wordBytes(request), out + 4).ret, 0);
        }
    }
}

// Entry i must carry the first code plus i. This rules out gaps, duplicates and entries out of
// order in one comparison, and the count fixes where the codes end.
TEST_F(BoardEscape, TheTableCoversEverySubfunctionOnce) {
    const auto table = kt::sim::subfunctionTable();
    ASSERT_EQ(table.size(), 62u);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(wireValue(table[i].code), wireValue(BoardSubfunction::GetGammaValues) + i);
}

TEST_F(BoardEscape, MalformedRequestsAreRefused) {
    EXPECT_EQ(driver_.board(0x8000003E, {}, 0).ret, 0); // unknown
    EXPECT_EQ(driver_.board(0x7FFFFFFF, {}, 0).ret, 0);
    // Word 0 is truthful here, as 4 bytes are sent, but the request ends before the word that
    // would name the subfunction.
    EXPECT_EQ(driver_.escape(DriverClient::kBoard, wordBytes({4}), 0).ret, 0); // no subfunction
    // An empty request does not even hold the size word, so the driver has to look at the length
    // before it reads word 0.
    EXPECT_EQ(driver_.escape(DriverClient::kBoard, {}, 0).ret, 0);
    // An answer buffer that is missing although a size is given.
    const Bytes in = wordBytes({8, wireValue(BoardSubfunction::GetGenlockMode)});
    // Calls the port directly to pass a size of 4 together with a null buffer. The request itself
    // is well formed, and the driver must refuse it rather than write through the pointer.
    EXPECT_EQ(kt::platform::ports().display->extEscape(driver_.dc(), DriverClient::kBoard, 8,
                                                       in.data(), 4, nullptr),
              0);
    // The sizes are signed in this call, so a negative input length can arrive and has to be
    // refused as well.
    EXPECT_EQ(kt::platform::ports().display->extEscape(driver_.dc(), DriverClient::kBoard, -8,
                                                       in.data(), 4, nullptr),
              0);
}

TEST_F(BoardEscape, GammaRampsAreKeptPerOutput) {
    // 6144 bytes are 3072 entries of 16 bits. The pattern wraps at 256, so byte 37 is 259 - 256 =
    // 3, and neighbouring bytes always differ, which a shifted or swapped copy would not survive.
    Bytes ramp(6144);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 7);
    // The argument word selects the output and the ramp follows as the payload. Output 0 is
    // deliberately not written in this test.
    ASSERT_NE(driver_.board(BoardSubfunction::SetGammaRamp, {1}, 0, ramp).ret, 0);
    EXPECT_EQ(driver_.board(BoardSubfunction::GetGammaRamp, {1}, 6144).out, ramp);
    const Answer identity = driver_.board(BoardSubfunction::GetGammaRamp, {0}, 6144);
    ASSERT_NE(identity.ret, 0);
    uint16_t entry512 = 0;
    // Entry 512 lies at byte 1024. It is copied out because the answer is a plain byte buffer,
    // which should not be read through a 16-bit pointer.
    std::memcpy(&entry512, identity.out.data() + 2 * 512, 2);
    EXPECT_EQ(entry512, 512); // output 0 keeps its power-on identity ramp
}

TEST_F(BoardEscape, CustomModesAreReplacedAndReadBack) {
    // A record is 11 words or 44 bytes, so the 22 words make two records. They run from 1000 to
    // 1021, all different, so a mixed-up order would show.
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < 22; ++i) // two driver timing records
        records.push_back(1000 + i);
    ASSERT_NE(driver_.board(BoardSubfunction::SetCustomModes, {}, 0, wordBytes(records)).ret, 0);
    // The set carries no count of its own: the driver gets it from the payload, 88 / 44 = 2.
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetCustomModeCount, {}, 4).out, 0), 2u);
    EXPECT_EQ(wordsOf(driver_.board(BoardSubfunction::GetCustomModes, {}, 88).out), records);
    // Asking for less than is held is allowed as long as it is whole records, and answers them
    // from the front of the list.
    const Answer first = driver_.board(BoardSubfunction::GetCustomModes, {}, 44);
    ASSERT_NE(first.ret, 0);
    EXPECT_EQ(wordsOf(first.out), std::vector<uint32_t>(records.begin(), records.begin() + 11));
    // 132 bytes would be three records while two are held. The driver refuses instead of answering
    // a part or filling up the rest.
    EXPECT_EQ(driver_.board(BoardSubfunction::GetCustomModes, {}, 132).ret, 0); // more than held
    EXPECT_EQ(driver_.board(BoardSubfunction::GetCustomModes, {}, 50).ret, 0);  // not whole records

    // A set replaces the whole list and never appends, so a set without a payload is the way to
    // clear it.
    ASSERT_NE(driver_.board(BoardSubfunction::SetCustomModes, {}, 0).ret, 0); // the empty list
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetCustomModeCount, {}, 4).out, 0), 0u);
    // Reading 0 bytes from the empty list succeeds: it is a whole number of records and no more
    // than are held.
    EXPECT_NE(driver_
                  .escape(DriverClient::kBoard,
                          wordBytes({8, wireValue(BoardSubfunction::GetCustomModes)}), 0)
                  .ret,
              0);
}

TEST_F(BoardEscape, CustomModesBeyondCapacityAreRefused) {
    // One valid record is stored first, so the later count of 64 also shows that the old record
    // was replaced and not added to, which would give 65.
    ASSERT_NE(
        driver_
            .board(BoardSubfunction::SetCustomModes, {}, 0, wordBytes(std::vector<uint32_t>(11, 7)))
            .ret,
        0);
    // The list holds 64 records at most. This is one more, 65 records or 2860 bytes, and the set
    // below is exactly full with 2816.
    const std::vector<uint32_t> tooMany(11 * 65, 1);
    EXPECT_EQ(driver_.board(BoardSubfunction::SetCustomModes, {}, 0, wordBytes(tooMany)).ret, 0);
    EXPECT_NE(driver_
                  .board(BoardSubfunction::SetCustomModes, {}, 0,
                         wordBytes(std::vector<uint32_t>(11 * 64, 1)))
                  .ret,
              0);
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetCustomModeCount, {}, 4).out, 0), 64u);
    EXPECT_EQ(driver_.board(BoardSubfunction::SetCustomModes, {}, 0, Bytes(30, 0)).ret,
              0); // partial record
}

TEST_F(BoardEscape, CurrentModeTimingIs1280x1024At60) {
    // The 44 bytes are one timing record of 11 words. The first is the pixel clock in kHz and the
    // totals are 1688 by 1066, which gives 108000000 / (1688 * 1066), about 60.02 Hz.
    const Answer timing = driver_.board(BoardSubfunction::GetCurrentTiming, {}, 44);
    ASSERT_NE(timing.ret, 0);
    EXPECT_EQ(wordsOf(timing.out),
              (std::vector<uint32_t>{108000, 1280, 1328, 112, 1688, 0, 1024, 1025, 3, 1066, 0}));
}

TEST_F(BoardEscape, VerticalSyncStatusIsWhatTheDriverHolds) {
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::VerticalSyncAlign, {}, 4).out, 0), 0u);
    // Changed between two calls of the same client, so the second answer is right only if the
    // driver reads its stored state on each call.
    home_.setDriverField("verticalSyncAlignStatus", {7});
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::VerticalSyncAlign, {}, 4).out, 0), 7u);
}

// Degrees from the raw codes, the way the board's sensors encode them.
double boardCelsius(uint8_t raw) {
    // The scale runs backwards, a higher code being cooler: 100 gives 65.1 degrees because the
    // logarithm is 0, 50 gives 94.4 and 255 gives 25.5. A code of 0 comes out as infinity and so
    // fails the upper bound below.
    return 65.066 - 42.264 * std::log(0.01 * raw);
}
// The same form as for the board sensors with other constants: code 100 gives 54.5 degrees and 255
// gives 26.0.
double packageCelsius(uint8_t raw) {
    return 54.468 - 30.382 * std::log(0.01 * raw);
}
// The code must not be 0, as it is the divisor. A higher code is a slower fan: 135 gives 1350000 /
// 270 - 2646 = 2354, and 255 gives just 1. The division is done in whole numbers, before the
// offset is taken off.
int fanRpm(uint8_t raw) {
    return int(1350000u / (2u * raw)) - 2646;
}

// Tests bounds and not exact values, so the model can be tuned freely within them. Of the 10
// bytes, 0 and 6 to 9 are board temperatures, 1 is the LM80, 2 and 3 are fans, and 4 and 5 are
// packages.
TEST_F(BoardEscape, SensorBlocksFollowAPlausibleThermalModel) {
    for (uint32_t set = 0; set < 2; ++set) {
        SCOPED_TRACE(set);
        const Answer block = driver_.board(BoardSubfunction::GetSensorBlock, {set}, 10);
        ASSERT_NE(block.ret, 0);
        for (size_t byte : {0, 6, 7, 8, 9}) {
            EXPECT_GT(boardCelsius(block.out[byte]), 15.0);
            EXPECT_LT(boardCelsius(block.out[byte]), 95.0);
        }
        for (size_t byte : {4, 5})
            EXPECT_GT(packageCelsius(block.out[byte]), 15.0);
        // The division by 2.0 keeps the half degree, so a code of 101 is 50.5. The two bounds
        // admit codes from 31 to 159.
        EXPECT_GT(block.out[1] / 2.0, 15.0); // LM80, half degrees
        EXPECT_LT(block.out[1] / 2.0, 80.0);
        for (size_t byte : {2, 3}) {
            // With the bound below, codes from 79 (5898 rpm) to 195 (815 rpm) pass.
            EXPECT_GT(fanRpm(block.out[byte]), 800);
            EXPECT_LT(fanRpm(block.out[byte]), 6000);
        }
    }
}

TEST_F(BoardEscape, AFixedSensorReadingReplacesTheModel) {
    // Bytes 6 and 7 are 0, which the bounds in the test above would reject, so an equal answer
    // cannot come from the model. A fixed reading is passed on as it is.
    const std::vector<uint8_t> reading{100, 1, 255, 135, 100, 200, 0, 0, 50, 200};
    // The second argument is the sensor set, so only set 1 is fixed.
    home_.setSensorReading(reading, 1);
    EXPECT_EQ(driver_.board(BoardSubfunction::GetSensorBlock, {1}, 10).out, reading);
    EXPECT_NE(driver_.board(BoardSubfunction::GetSensorBlock, {0}, 10).out,
              reading); // set 0 still modelled
}

TEST_F(BoardEscape, DumpWritesTheEventFile) {
    // The two sets give the log something to record, in a known order. The dump has to come after
    // them and before the file is opened.
    ASSERT_NE(driver_.board(BoardSubfunction::SetGenlockMode, {2}, 0).ret, 0);
    ASSERT_NE(driver_.board(BoardSubfunction::SetSwapInterval, {3}, 0).ret, 0);
    ASSERT_NE(driver_.board(BoardSubfunction::DumpEventFile, {}, 0).ret, 0);
    std::ifstream file(home_.file("events/DISPLAY1.log"));
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    // The log writes code and argument in hexadecimal, so the searches expect the codes of
    // SetGenlockMode and SetSwapInterval in that form.
    const size_t genlock = log.find("subfunction 0x8000000B argument 0x2");
    const size_t swap = log.find("subfunction 0x8000000D argument 0x3");
    // Both entries are checked on their own because a missing one is found at npos, the largest
    // size_t, and the order check below would then still hold for a missing swap entry.
    EXPECT_NE(genlock, std::string::npos) << log;
    EXPECT_NE(swap, std::string::npos) << log;
    EXPECT_LT(genlock, swap);
    EXPECT_EQ(home_.driverField("eventFileDumps"), (std::vector<uint32_t>{1}));
}

// A stock driver answers only the gamma values of the board escape.
bool stockAnswers(const char* preset, BoardSubfunction subfunction) {
    // Compared as string_view, so the characters count and not the pointers. For any other preset
    // this is false, and every row is then expected to be refused.
    return std::string_view(preset) == "radeon-9800pro" &&
           (subfunction == BoardSubfunction::GetGammaValues ||
            subfunction == BoardSubfunction::SetGammaValues);
}

TEST(BoardEscapeOnOtherAdapters, StockAndOtherDriversRefuseIt) {
    for (const char* preset : {"radeon-9800pro", "no-board"}) {
        SCOPED_TRACE(preset);
        // Built anew for each preset and before the client, so that the driver opened next belongs
        // to this machine.
        SimHome home(preset);
        DriverClient driver;
        for (const kt::sim::SubfunctionRow& row : kt::sim::subfunctionTable()) {
            if (stockAnswers(preset, row.code))
                continue;
            const uint32_t in = row.inSize == kt::sim::kVariableInput ? 8 : row.inSize;
            const uint32_t out = row.outSize == kt::sim::kCallerSizedOutput ? 0 : row.outSize;
            // The same request that EveryRowAcceptsItsOwnLayoutAndRefusesOthers sees accepted on a
            // board, so the refusal comes from the adapter and not from the layout.
            std::vector<uint32_t> request{in, wireValue(row.code)};
            request.resize(in / 4, 0);
            EXPECT_EQ(driver.escape(DriverClient::kBoard, wordBytes(request), out).ret, 0)
                << row.name;
        }
    }
}

TEST(BoardEscapeOnOtherAdapters, EachStockHeadKeepsItsGammaValues) {
    SimHome home("radeon-9800pro");
    // One client for each head. The first argument word of the gamma requests below names the same
    // head as the client that sends them.
    DriverClient primary(0), secondary(1);
    const uint32_t gamma22 = floatBits(2.2f), gamma18 = floatBits(1.8f);
    ASSERT_NE(
        primary.board(BoardSubfunction::SetGammaValues, {0, gamma22, gamma22, gamma22}, 0).ret, 0);
    ASSERT_NE(
        secondary.board(BoardSubfunction::SetGammaValues, {1, gamma18, gamma18, gamma18}, 0).ret,
        0);
    // Read only after the second head was set, so values shared between the heads would show up
    // here as 1.8.
    EXPECT_EQ(wordsOf(primary.board(BoardSubfunction::GetGammaValues, {0}, 12).out),
              (std::vector<uint32_t>{gamma22, gamma22, gamma22}));
    EXPECT_EQ(wordsOf(secondary.board(BoardSubfunction::GetGammaValues, {1}, 12).out),
              (std::vector<uint32_t>{gamma18, gamma18, gamma18}));
    // The size is the one a board answers in the test below, so it is the subfunction itself that
    // the stock driver refuses.
    EXPECT_EQ(primary.board(BoardSubfunction::GetDeviceId, {}, 4).ret,
              0); // nothing else of the board escape
}

TEST(BoardEscapeOnOtherAdapters, ABoardAfterAStockAdapterAnswers) {
    SimHome home("stock-before-board");
    // Display 2, since the stock adapter's heads come first. The board has to be recognised by its
    // own device and not by being the first in the machine.
    DriverClient board(2);
    EXPECT_EQ(wordAt(board.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0), 0x508u);
}

} // namespace
