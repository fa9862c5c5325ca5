// Synchronisation and genlock: the values each function sends and reads
// back, its argument checks, the stock rule, escape failures, and values
// seen by a second process.
#include "child_process.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::DirectEscape;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::wordAt;
using kt::test::wordBytes;

// A set and its matching get, with the words the set sends after the header.
struct PairCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    BoardSubfunction setSub;
    BoardSubfunction getSub;
    std::function<int32_t(ZantContext, uint32_t)> set;
    std::function<int32_t(ZantContext, uint32_t*)> get;
    // Turns the value given to the set into the argument words of the request, which may hold more
    // than the value itself.
    std::function<std::vector<uint32_t>(uint32_t)> sentWords;
    // Must not be empty: the failure and stock tests take its first element.
    std::vector<uint32_t> accepted;
    // May be empty when the set takes every value; the rejection test then has nothing to loop
    // over.
    std::vector<uint32_t> rejected;
};

std::vector<uint32_t> just(uint32_t value) {
    return {value};
}

const std::vector<PairCase> kPairs = {
    {"GenlockMethod",
     BoardSubfunction::SetGenlockMethod,
     BoardSubfunction::GetGenlockMethod,
     zantSetGenlockMethod,
     zantGetGenlockMethod,
     just,
     {1, 2},
     {0, 3}},
    {"ChanlockMode",
     BoardSubfunction::SetChannelLockMode,
     BoardSubfunction::GetChannelLockMode,
     zantSetChanlockMode,
     zantGetChanlockMode,
     [](uint32_t v) {
         // This request carries a zero word ahead of the mode, so mode 3 goes out as length 16,
         // the subfunction, 0, 3.
         return std::vector<uint32_t>{0, v};
     },
     {0, 3, 4},
     {5, 0xFFFFFFFF}},
    {"ChanlockTest",
     BoardSubfunction::SetChannelLockTestMode,
     BoardSubfunction::GetChannelLockTestValue,
     zantSetChanlockTestMode,
     zantGetChanlockTestValue,
     just,
     {0, 2, 9},
     {}},
    {"SwapInterval",
     BoardSubfunction::SetSwapInterval,
     BoardSubfunction::GetSwapInterval,
     zantSetSwapInterval,
     zantGetSwapInterval,
     just,
     {0, 15, 16, 0xFFFFFFFF},
     {}},
    {"SwapTimeout",
     BoardSubfunction::SetSwapTimeout,
     BoardSubfunction::GetSwapTimeout,
     zantSetSwapTimeout,
     zantGetSwapTimeout,
     just,
     {0, 40000},
     {}},
    {"VideoDelayPrimary",
     BoardSubfunction::SetVideoDelay,
     BoardSubfunction::GetVideoDelay,
     [](ZantContext c, uint32_t v) { return zantSetVideoDelay(c, 0, v); },
     [](ZantContext c, uint32_t* v) { return zantGetVideoDelay(c, 0, v); },
     [](uint32_t v) {
         // The output index goes ahead of the delay. The primary and secondary cases share both
         // subfunctions and differ in this word alone.
         return std::vector<uint32_t>{0, v};
     },
     {0, 77},
     {}},
    {"VideoDelaySecondary",
     BoardSubfunction::SetVideoDelay,
     BoardSubfunction::GetVideoDelay,
     [](ZantContext c, uint32_t v) { return zantSetVideoDelay(c, 1, v); },
     [](ZantContext c, uint32_t* v) { return zantGetVideoDelay(c, 1, v); },
     [](uint32_t v) {
         return std::vector<uint32_t>{1, v};
     },
     {5, 0x80000000},
     {}},
    {"SyncMode",
     BoardSubfunction::SetSyncMode,
     BoardSubfunction::GetSyncMode,
     zantSetSyncMode,
     zantGetSyncMode,
     just,
     {0, 1, 2},
     {3}},
};

std::vector<uint8_t> boardRequest(uint32_t sub, const std::vector<uint32_t>& args) {
    // The first word is the length of the whole request in bytes, header included: 8 with no
    // arguments, 12 with one, 16 with two.
    std::vector<uint8_t> bytes = wordBytes({uint32_t(8 + 4 * args.size()), sub});
    for (uint32_t arg : args) {
        const std::vector<uint8_t> word = wordBytes({arg});
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    return bytes;
}

// Holds only the machine. Each test opens its own context, because the stock test must first put
// another machine in place.
class Pairs : public testing::TestWithParam<PairCase> {
protected:
    SimHome home_{"720q"};
};

TEST_P(Pairs, AcceptedValuesReachTheDriverAndComeBack) {
    const PairCase& c = GetParam();
    ScopedContext context;
    // Tracing starts after the context is open, so escapes sent while opening it are not counted.
    home_.setTrace(true);
    for (uint32_t value : c.accepted) {
        // Clearing in each round removes the escape of the previous round's get, so exactly one
        // record is left after the set.
        home_.clearTrace();
        ASSERT_EQ(c.set(context.get(), value), ZANT_NO_ERROR) << value;
        const auto sent = home_.escapes(kBoardEscape);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].in, boardRequest(wireValue(c.setSub), c.sentWords(value)));
        // Starts as the complement of the value, so a get that reports success without writing
        // cannot pass: for 0 it starts at 0xFFFFFFFF.
        uint32_t read = ~value;
        ASSERT_EQ(c.get(context.get(), &read), ZANT_NO_ERROR);
        EXPECT_EQ(read, value);
    }
}

TEST_P(Pairs, RejectedValuesSendNothing) {
    const PairCase& c = GetParam();
    ScopedContext context;
    home_.setTrace(true);
    for (uint32_t value : c.rejected)
        EXPECT_EQ(c.set(context.get(), value), ZANT_INVALID_PARAMETER) << value;
    // No escape code is given, so an escape of any kind would fail this check, not just a board
    // request.
    EXPECT_TRUE(home_.escapes().empty());
}

TEST_P(Pairs, AFailedEscapeLeavesTheOutParameterAlone) {
    const PairCase& c = GetParam();
    ScopedContext context;
    // The subfunction is written in decimal here and in hexadecimal in other tests; the fault text
    // takes both. The second setFault adds to the first, so the set and the get both fail.
    home_.setFault("escape=0x6000060:" + std::to_string(wireValue(c.setSub)) + ":fail");
    home_.setFault("escape=0x6000060:" + std::to_string(wireValue(c.getSub)) + ":fail");
    EXPECT_EQ(c.set(context.get(), c.accepted.front()), ZANT_INVALID_PARAMETER);
    uint32_t read = 0xA5A5A5A5;
    // Only the sync mode reads a failure as "not supported".
    const int32_t expected = c.getSub == BoardSubfunction::GetSyncMode ? ZANT_FUNCTION_NOT_SUPPORTED
                                                                       : ZANT_INVALID_PARAMETER;
    EXPECT_EQ(c.get(context.get(), &read), expected);
    EXPECT_EQ(read, 0xA5A5A5A5u);
}

TEST_P(Pairs, AStockAdapterIsRefusedBeforeTheArguments) {
    // This machine is created while the fixture's one still exists and is the one the context
    // below opens on. The order matters: a context opened first would belong to the board.
    SimHome stock("radeon-9800pro");
    const PairCase& c = GetParam();
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    stock.setTrace(true);
    // A rejected value is preferred because it shows the order of the checks: were the argument
    // looked at first, the result would be ZANT_INVALID_PARAMETER. Where no value is rejected, an
    // accepted one still shows the refusal.
    const uint32_t value = c.rejected.empty() ? c.accepted.front() : c.rejected.front();
    EXPECT_EQ(c.set(context.get(), value), ZANT_FUNCTION_NOT_SUPPORTED);
    uint32_t read = 0;
    EXPECT_EQ(c.get(context.get(), &read), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_TRUE(stock.escapes().empty());
}

INSTANTIATE_TEST_SUITE_P(Sync, Pairs, testing::ValuesIn(kPairs),
                         [](const auto& p) { return std::string(p.param.name); });

// Outputs 0 and 1 are the valid ones, so 2 is the first index out of range. Neither call may send
// an escape, and the get must leave the delay at 3.
TEST(VideoDelay, OutputTwoIsRefusedBothWays) {
    SimHome home("720q");
    ScopedContext context;
    home.setTrace(true);
    uint32_t delay = 3;
    EXPECT_EQ(zantSetVideoDelay(context.get(), 2, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetVideoDelay(context.get(), 2, &delay), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(delay, 3u);
    EXPECT_TRUE(home.escapes().empty());
}

TEST(GenlockMode, ReadsBackWhatTheDriverHolds) {
    SimHome home("720q");
    ScopedContext context;
    // The mode is put straight into the driver's state, past the library, so the get has to ask
    // the driver and cannot answer from a value remembered by an earlier set.
    home.setDriverField("genlockMode", {2});
    uint32_t mode = 9;
    EXPECT_EQ(zantGetGenlockMode(context.get(), &mode), ZANT_NO_ERROR);
    EXPECT_EQ(mode, 2u);
    home.setTrace(true);
    EXPECT_EQ(zantSetGenlockMode(context.get(), 3), ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(home.escapes().empty());
}

struct AlignCase {
    uint32_t driverStatus;
    int32_t result;
};

class VerticalSyncAlign : public testing::TestWithParam<AlignCase> {};

// The status word is handed over as a signed number, and any value but zero gives result 4.
// 0xFFFFFFFF arrives as -1 and still gives 4, so the rule is "not zero", not "greater than zero".
// The starting 99 matches no case, which shows that the status is stored even when the result is
// 4.
TEST_P(VerticalSyncAlign, StoresTheStatusAndAnswersFourWhenItIsNotZero) {
    SimHome home("720q");
    ScopedContext context;
    home.setDriverField("verticalSyncAlignStatus", {GetParam().driverStatus});
    int32_t status = 99;
    EXPECT_EQ(zantVerticalSyncAlign(context.get(), &status), GetParam().result);
    EXPECT_EQ(status, int32_t(GetParam().driverStatus));
}

INSTANTIATE_TEST_SUITE_P(Sync, VerticalSyncAlign,
                         testing::Values(AlignCase{0, ZANT_NO_ERROR}, AlignCase{7, 4},
                                         AlignCase{0xFFFFFFFF, 4}));

TEST(VerticalSyncAlignFailure, LeavesTheStatusAlone) {
    SimHome home("720q");
    ScopedContext context;
    // Here the escape itself fails, which is different from a driver that answers with a nonzero
    // status: the result is ZANT_INVALID_PARAMETER instead of 4, and nothing is stored.
    home.setFault("escape=0x6000060:0x80000039:fail");
    int32_t status = 99;
    EXPECT_EQ(zantVerticalSyncAlign(context.get(), &status), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(status, 99);
}

TEST(NullArguments, AreInvalidParameters) {
    SimHome home("720q");
    ScopedContext context;
    // The first two calls lack a context; the last two have a valid one and lack only the place
    // for the answer.
    EXPECT_EQ(zantSetSwapInterval(nullptr, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantResetMasterFifo(nullptr), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetSwapInterval(context.get(), nullptr), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantVerticalSyncAlign(context.get(), nullptr), ZANT_INVALID_PARAMETER);
}

// The DCM and FIFO controls: direct escapes, sent on any adapter.
struct DirectCase {
    const char* name;
    DirectEscape code;
    std::function<int32_t(ZantContext)> call; // sends -5 where the function takes a value
    const char* field;                        // driver state it changes
    // Index into the field's words. The four master settings share one field and the four slave
    // settings another, so a value written to the wrong slot is caught.
    size_t word;
    // For a reset this is the count after one call, 1 on a fresh machine; for a setting it is -5
    // as an unsigned word, 0xFFFFFFFB.
    uint32_t expected; // the field after one call
};

const std::vector<DirectCase> kDirect = {
    {"ResetMasterDCMs", DirectEscape::ResetMasterDCMs, zantResetMasterDCMs, "masterDcmResets", 0,
     1},
    {"MasterInput", DirectEscape::SetMasterDCMsInput,
     [](ZantContext c) { return zantSetMasterDCMsInput(c, -5); }, "masterDcmSettings", 0,
     uint32_t(-5)},
    {"MasterAnalog", DirectEscape::SetMasterDCMsAnalog,
     [](ZantContext c) { return zantSetMasterDCMsAnalog(c, -5); }, "masterDcmSettings", 1,
     uint32_t(-5)},
    {"MasterDualLink", DirectEscape::SetMasterDCMsDualLink,
     [](ZantContext c) { return zantSetMasterDCMsDualLink(c, -5); }, "masterDcmSettings", 2,
     uint32_t(-5)},
    {"MasterHighSingleLink", DirectEscape::SetMasterDCMsHighSingleLink,
     [](ZantContext c) { return zantSetMasterDCMsHighSingleLink(c, -5); }, "masterDcmSettings", 3,
     uint32_t(-5)},
    {"ResetSlaveDCMs", DirectEscape::ResetSlaveDCMs, zantResetSlaveDCMs, "slaveDcmResets", 0, 1},
    {"SlaveInput", DirectEscape::SetSlaveDCMsInput,
     [](ZantContext c) { return zantSetSlaveDCMsInput(c, -5); }, "slaveDcmSettings", 0,
     uint32_t(-5)},
    {"SlaveAnalog", DirectEscape::SetSlaveDCMsAnalog,
     [](ZantContext c) { return zantSetSlaveDCMsAnalog(c, -5); }, "slaveDcmSettings", 1,
     uint32_t(-5)},
    {"SlaveDigital", DirectEscape::SetSlaveDCMsDigital,
     [](ZantContext c) { return zantSetSlaveDCMsDigital(c, -5); }, "slaveDcmSettings", 2,
     uint32_t(-5)},
    {"SlaveTertiary", DirectEscape::SetSlaveDCMsTertiary,
     [](ZantContext c) { return zantSetSlaveDCMsTertiary(c, -5); }, "slaveDcmSettings", 3,
     uint32_t(-5)},
    {"ResetMasterFifo", DirectEscape::ResetMasterFifo, zantResetMasterFifo, "masterFifoResets", 0,
     1},
    {"ResetSlaveFifo", DirectEscape::ResetSlaveFifo, zantResetSlaveFifo, "slaveFifoResets", 0, 1},
};

class Direct : public testing::TestWithParam<DirectCase> {};

TEST_P(Direct, SendsItsEscapeWithTheRawValue) {
    const DirectCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    home.setTrace(true);
    EXPECT_EQ(c.call(context.get()), ZANT_NO_ERROR);
    // The value must pass through unchanged, negative or not. Reading with at() makes a missing
    // word an exception instead of a read past the end.
    EXPECT_EQ(home.driverField(c.field).at(c.word), c.expected);
    const auto sent = home.escapes(wireValue(c.code));
    ASSERT_EQ(sent.size(), 1u);
    // Resets are told from settings by the expected word, so a new setting case must not expect 1.
    const bool isReset = c.expected == 1;
    // Direct escapes have no length and subfunction header. A reset sends no input and offers a
    // 4-byte answer buffer, while a setting sends its one word and asks for no answer.
    EXPECT_EQ(sent[0].in, isReset ? std::vector<uint8_t>{} : wordBytes({uint32_t(-5)}));
    EXPECT_EQ(sent[0].outSize, isReset ? 4 : 0);

    // The fault names the escape code alone, as these escapes have no subfunction. It is set after
    // the successful call, so the same context shows both results.
    home.setFault("escape=" + std::to_string(wireValue(c.code)) + ":fail");
    EXPECT_EQ(c.call(context.get()), ZANT_INVALID_PARAMETER);
}

// A stock adapter gets the escape too; its driver refuses it.
TEST_P(Direct, IsSentToAStockAdapterToo) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    home.setTrace(true);
    // The board functions answer ZANT_FUNCTION_NOT_SUPPORTED on this adapter without sending
    // anything. The different result and the one recorded escape show that the stock rule is not
    // applied here.
    EXPECT_EQ(GetParam().call(context.get()), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(home.escapes(wireValue(GetParam().code)).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sync, Direct, testing::ValuesIn(kDirect),
                         [](const auto& p) { return std::string(p.param.name); });

// Values set here are what another process reads.
TEST(SecondProcess, ReadsTheValuesSet) {
    SimHome home("720q");
    {
        // The inner scope closes this context before the child starts, so the values must live in
        // the driver's state and not in the context that set them. The machine itself stays up for
        // both processes.
        ScopedContext context;
        ASSERT_EQ(zantSetSwapInterval(context.get(), 6), ZANT_NO_ERROR);
        ASSERT_EQ(zantSetSyncMode(context.get(), ZANT_SYNC_SEPARATE), ZANT_NO_ERROR);
        ASSERT_EQ(zantSetVideoDelay(context.get(), 1, 33), ZANT_NO_ERROR);
        ASSERT_EQ(zantSetMasterDCMsAnalog(context.get(), -2), ZANT_NO_ERROR);
    }
    const kt::test::ChildExit end = kt::test::runInChild([] {
        ZantContext context = zantInit();
        uint32_t interval = 0, sync = 0, delay = 0;
        const bool same = zantGetSwapInterval(context, &interval) == 0 && interval == 6 &&
                          zantGetSyncMode(context, &sync) == 0 && sync == ZANT_SYNC_SEPARATE &&
                          zantGetVideoDelay(context, 1, &delay) == 0 && delay == 33;
        // The child answers through its exit code, because a failed expectation inside it would
        // not be counted in this process's test result.
        return same ? 0 : 1;
    });
    EXPECT_EQ(end, kt::test::ChildExit::exitedWith(0));
    // The child does not read this value, so the driver's field is checked directly: word 1 is the
    // analog setting, and -2 is held as 0xFFFFFFFE.
    EXPECT_EQ(home.driverField("masterDcmSettings").at(1), uint32_t(-2));
}

} // namespace
