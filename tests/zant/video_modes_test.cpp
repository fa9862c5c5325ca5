// Video timing and display modes: the refresh rule, the current timing, the
// custom modes, the desktop modes of each output and the enhanced modes.
#include "kt/zant/context.h"
#include "kt/zant/video_timing.h"
#include "platform/sim/ports/session_port.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::wordAt;
using kt::test::wordBytes;

// --- the refresh rule ------------------------------------------------------------

struct RefreshCase {
    // The clock is in thousands of hertz: 108000 x 1000 / (1688 x 1066) is 60.02, so the refresh
    // is 60.
    uint32_t pixelClock, hTotal, vTotal, refresh;
};

class RefreshRate : public testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshRate, RoundsByTheFirstDecimal) {
    const RefreshCase& c = GetParam();
    EXPECT_EQ(kt::zant::timing::refreshRate(c.pixelClock, c.hTotal, c.vTotal), c.refresh);
}

// Both products are 32-bit. 4300000 x 1000 wraps to 5032704, and divided by 10000 that gives 503.
// 4294967 is the largest clock whose product still fits. A total that is zero, or becomes zero by
// wrapping, gives a refresh of 0 instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(Examples, RefreshRate,
                         testing::Values(RefreshCase{108000, 1688, 1066, 60}, // 60.02
                                         RefreshCase{25175, 800, 525, 60},    // 59.94
                                         RefreshCase{24948, 800, 525, 59},    // 59.40
                                         RefreshCase{5950, 1000, 100, 60},    // 59.50
                                         RefreshCase{5949, 1000, 100, 59},    // 59.49
                                         RefreshCase{4300000, 100, 100, 503}, // P x 1000 wraps
                                         RefreshCase{108000, 0, 1066, 0},
                                         RefreshCase{108000, 65536, 65536, 0}, // H x V wraps to 0
                                         RefreshCase{0, 1688, 1066, 0},
                                         RefreshCase{4294967, 1, 1, 4294967000u}));

// --- the current timing ----------------------------------------------------------

TEST(CurrentVideoTiming, FieldsComeFromTheDriverRecordByName) {
    SimHome home("720q");
    // The driver's record has eleven words, the horizontal fields before the vertical ones. Every
    // word is different, so two swapped fields cannot pass unseen. The clock and the two totals
    // are real numbers, so that the refresh can be checked too.
    home.setDriverField("currentTiming", {108000, 2, 3, 4, 1688, 6, 7, 8, 9, 1066, 11});
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    ZantVideoTiming timing{};
    ASSERT_EQ(zantGetCurrentVideoTiming(context.get(), &timing), ZANT_NO_ERROR);
    EXPECT_EQ(timing.pixelClock, 108000u);
    EXPECT_EQ(timing.hDisplay, 2u);
    EXPECT_EQ(timing.hSyncStart, 3u);
    EXPECT_EQ(timing.hSyncWidth, 4u);
    EXPECT_EQ(timing.hTotal, 1688u);
    EXPECT_EQ(timing.hPolarity, 6u);
    EXPECT_EQ(timing.vDisplay, 7u);
    EXPECT_EQ(timing.vSyncStart, 8u);
    EXPECT_EQ(timing.vSyncWidth, 9u);
    EXPECT_EQ(timing.vTotal, 1066u);
    EXPECT_EQ(timing.vPolarity, 11u);
    // The record has no refresh; it is worked out from the clock and the two totals, here 60.02
    // rounded to 60.
    EXPECT_EQ(timing.vRefresh, 60u);
    const auto sent = home.escapes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].in, wordBytes({8, wireValue(BoardSubfunction::GetCurrentTiming)}));
    // Eleven words of four bytes each.
    EXPECT_EQ(sent[0].outSize, 44);
}

TEST(CurrentVideoTiming, EachBoardStartsWithTheTimingOfItsDesktop) {
    const std::tuple<const char*, uint32_t, uint32_t, uint32_t> boards[] = {
        {"710d-64", 1024, 768, 75}, {"720q", 1280, 1024, 60}, {"725q", 1600, 1200, 60}};
    // Each round makes its own machine and context, which are gone before the next preset starts.
    // SCOPED_TRACE adds the preset's name to a failure.
    for (const auto& [preset, width, height, refresh] : boards) {
        SCOPED_TRACE(preset);
        SimHome home(preset);
        ScopedContext context;
        ZantVideoTiming timing{};
        ASSERT_EQ(zantGetCurrentVideoTiming(context.get(), &timing), ZANT_NO_ERROR);
        EXPECT_EQ(timing.hDisplay, width);
        EXPECT_EQ(timing.vDisplay, height);
        EXPECT_EQ(timing.vRefresh, refresh);
    }
}

TEST(CurrentVideoTiming, FailureLeavesTheRecordAndStockIsRefused) {
    SimHome home("720q");
    ScopedContext context;
    home.setFault("escape=0x6000060:0x8000003A:fail");
    ZantVideoTiming timing{};
    // The marker shows that a failed call copies nothing. The zero checked in vRefresh shows that
    // the refresh is not computed either, although hTotal is set.
    timing.hTotal = 77;
    EXPECT_EQ(zantGetCurrentVideoTiming(context.get(), &timing), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(timing.hTotal, 77u);
    EXPECT_EQ(timing.vRefresh, 0u);

    // The second machine takes over while the first still exists, and the context opened after it
    // belongs to the stock adapter.
    SimHome stock("radeon-9800pro");
    ScopedContext stockContext;
    EXPECT_EQ(zantGetCurrentVideoTiming(stockContext.get(), &timing), ZANT_FUNCTION_NOT_SUPPORTED);
}

// --- custom modes --------------------------------------------------------------------

ZantVideoTiming timingOf(uint32_t first) {
    // hTotal, hDisplay, ... pixelClock, vRefresh: first, first + 1, ...
    ZantVideoTiming timing{};
    // Fills the record as twelve consecutive 32-bit words from hTotal on, so it depends on hTotal
    // being the first field and on the order in the struct. timingOf(100) gives hTotal 100, vTotal
    // 105, pixelClock 110 and vRefresh 111. Reordering the fields would change the numbers
    // expected by the tests below.
    uint32_t* words = &timing.hTotal;
    for (uint32_t i = 0; i < 12; ++i)
        words[i] = first + i;
    return timing;
}

// Shared by the custom mode tests on a board. The machine is declared before the context because
// the context is opened on it, and tracing starts only in SetUp so that opening the context leaves
// no records.
class CustomModes : public testing::Test {
protected:
    SimHome home_{"720q"};
    ScopedContext context_;

    void SetUp() override {
        ASSERT_NE(context_.get(), nullptr);
        home_.setTrace(true);
    }
};

TEST_F(CustomModes, RecordsGoInTheDriverOrderWithoutTheRefresh) {
    // The all-zero record ends the list, so the mode built from 9 after it must not be sent.
    const ZantVideoTiming modes[] = {timingOf(100), timingOf(200), ZantVideoTiming{}, timingOf(9)};
    ASSERT_EQ(zantSetCustomVideoModes(context_.get(), modes), ZANT_NO_ERROR);
    const auto sent = home_.escapes();
    ASSERT_EQ(sent.size(), 1u);
    // pixelClock, hDisplay, hSyncStart, hSyncWidth, hTotal, hPolarity,
    // vDisplay, vSyncStart, vSyncWidth, vTotal, vPolarity
    const uint32_t setModes = wireValue(BoardSubfunction::SetCustomModes);
    // The length is 8 + 2 x 44 = 96. The driver's order starts with the clock and moves each total
    // behind the sync fields, which is why 110 comes first and 100 fifth. The refresh, 111 and
    // 211, is missing from the request.
    EXPECT_EQ(sent[0].in, wordBytes({96,  setModes,                                              //
                                     110, 101,      102, 103, 100, 104, 106, 107, 108, 105, 109, //
                                     210, 201,      202, 203, 200, 204, 206, 207, 208, 205, 209}));
}

TEST_F(CustomModes, AnEmptyListSendsTheHeaderAlone) {
    const ZantVideoTiming modes[] = {ZantVideoTiming{}, timingOf(1)};
    ASSERT_EQ(zantSetCustomVideoModes(context_.get(), modes), ZANT_NO_ERROR);
    const auto sent = home_.escapes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].in, wordBytes({8, wireValue(BoardSubfunction::SetCustomModes)}));
    // An empty list is not ignored: it is sent, and the driver then holds no custom modes.
    EXPECT_EQ(home_.driverField("customModeCount"), (std::vector<uint32_t>{0}));
}

TEST_F(CustomModes, ThreeHeldModesGiveFourRecordsTheLastAllZero) {
    ZantVideoTiming modes[4] = {timingOf(10), timingOf(20), timingOf(30), {}};
    // The first mode gets real numbers for a refresh of 60; the other two keep their counted
    // values.
    modes[0].pixelClock = 108000, modes[0].hTotal = 1688, modes[0].vTotal = 1066;
    ASSERT_EQ(zantSetCustomVideoModes(context_.get(), modes), ZANT_NO_ERROR);
    // Drops the record of the set, so the two escapes checked at the end belong to the get.
    home_.clearTrace();

    ZantVideoTiming* list = nullptr;
    ASSERT_EQ(zantGetCustomVideoModes(context_.get(), &list), ZANT_NO_ERROR);
    ASSERT_NE(list, nullptr);
    // The caller receives the context's own list, not a copy to be freed, unlike the desktop mode
    // lists further down.
    EXPECT_EQ(list, context_->customModes);
    EXPECT_EQ(list[0].vRefresh, 60u);
    for (int i = 1; i < 3; ++i) {
        ZantVideoTiming expected = modes[i];
        // The refresh given to the set is not kept but computed again on reading. For timingOf(20)
        // it was 31 and becomes 30 x 1000 / (20 x 25) = 60; for timingOf(30) it was 41 and becomes
        // 38.
        expected.vRefresh =
            kt::zant::timing::refreshRate(expected.pixelClock, expected.hTotal, expected.vTotal);
        EXPECT_EQ(std::memcmp(&list[i], &expected, sizeof expected), 0) << i;
    }
    const ZantVideoTiming zero{};
    EXPECT_EQ(std::memcmp(&list[3], &zero, sizeof zero), 0);

    const auto sent = home_.escapes();
    // The count is asked for first, and its answer sets the size of the second request. The end
    // record is added by the library and is not part of the 3 x 44 bytes asked of the driver.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].in, wordBytes({8, wireValue(BoardSubfunction::GetCustomModeCount)}));
    EXPECT_EQ(sent[1].in, wordBytes({8, wireValue(BoardSubfunction::GetCustomModes)}));
    EXPECT_EQ(sent[1].outSize, 3 * 44);
}

TEST_F(CustomModes, EachCallReplacesTheContextsList) {
    ZantVideoTiming* first = nullptr;
    ASSERT_EQ(zantGetCustomVideoModes(context_.get(), &first), ZANT_NO_ERROR);
    EXPECT_EQ(first[0].hTotal, 0u); // no modes: the end record alone
    const ZantVideoTiming modes[] = {timingOf(5), {}};
    ASSERT_EQ(zantSetCustomVideoModes(context_.get(), modes), ZANT_NO_ERROR);
    ZantVideoTiming* second = nullptr;
    ASSERT_EQ(zantGetCustomVideoModes(context_.get(), &second), ZANT_NO_ERROR);
    // The context now points to the new list. A pointer from an earlier call must not be used
    // after the next one, and the test does not touch the first list again.
    EXPECT_EQ(context_->customModes, second);
    EXPECT_EQ(second[0].hTotal, 5u);
    EXPECT_EQ(second[1].hTotal, 0u);
}

TEST_F(CustomModes, FailedCountLeavesNoListAndTheOutPointer) {
    ZantVideoTiming* list = nullptr;
    // A first successful call gives the context a list, so the null checked at the end shows that
    // a failed count drops the old list and does not merely find none.
    ASSERT_EQ(zantGetCustomVideoModes(context_.get(), &list), ZANT_NO_ERROR);
    home_.setFault("escape=0x6000060:0x80000006:fail");
    // Any address that is not null and not a real list will do as a marker. It is only compared,
    // never read through.
    ZantVideoTiming* untouched = reinterpret_cast<ZantVideoTiming*>(&list);
    ZantVideoTiming* out = untouched;
    EXPECT_EQ(zantGetCustomVideoModes(context_.get(), &out), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(context_->customModes, nullptr);
}

// The simulated driver with its custom mode count answered as `count`, a
// driver that is broken or hostile; counts the list requests that follow.
class CountAnsweringDisplay final : public kt::platform::DisplayPort {
public:
    // The port in use is saved before this object takes its place in the table; the other order
    // would make it forward to itself.
    explicit CountAnsweringDisplay(uint32_t count)
        : original_(kt::platform::ports().display), count_(count) {
        kt::platform::ports().display = this;
    }
    // Puts the saved port back, so the replacement lasts exactly as long as the object. Objects
    // that overlap must be destroyed in reverse order of creation, which scopes ensure.
    ~CountAnsweringDisplay() noexcept override { kt::platform::ports().display = original_; }
    // The destructor of a copy would put the original port back while the first object was still
    // meant to answer.
    CountAnsweringDisplay(const CountAnsweringDisplay&) = delete;
    CountAnsweringDisplay& operator=(const CountAnsweringDisplay&) = delete;

    // This and the other plain forwards leave the simulated driver's behaviour as it is, so a
    // context can go on using its device while the port is replaced.
    bool enumDisplayDevice(uint32_t index, kt::platform::DisplayDevice& device) noexcept override {
        return original_->enumDisplayDevice(index, device);
    }
    kt::platform::DeviceContext createDC(const char* deviceName) noexcept override {
        return original_->createDC(deviceName);
    }
    void deleteDC(kt::platform::DeviceContext dc) noexcept override { original_->deleteDC(dc); }
    int32_t extEscape(kt::platform::DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, void* out) noexcept override {
        // The subfunction is the second word of a board request, so it is read only when the input
        // holds the full 8-byte header. Everything else counts as 0 and is passed on unchanged.
        const uint32_t subfunction = code == kBoardEscape && inSize >= 8 ? wordAt(in, 1) : 0;
        if (subfunction == wireValue(BoardSubfunction::GetCustomModeCount) && outSize == 4) {
            // Answers with success without asking the simulated driver, whose real count stays as
            // it was.
            std::memcpy(out, &count_, 4);
            return 1;
        }
        // The list request is counted and then still passed on, so its result is that of the
        // simulated driver.
        if (subfunction == wireValue(BoardSubfunction::GetCustomModes))
            ++listRequests;
        return original_->extEscape(dc, code, inSize, in, outSize, out);
    }

    int listRequests = 0;

private:
    // Inside the class this name hides the kt::test helper, as a raw pointer is needed here.
    // Copying the bytes avoids any assumption about the alignment of the request.
    static uint32_t wordAt(const void* bytes, size_t index) {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<const unsigned char*>(bytes) + 4 * index, 4);
        return word;
    }
    kt::platform::DisplayPort* original_;
    uint32_t count_;
};

TEST_F(CustomModes, ACountNoEscapeAnswerCanHoldIsRefusedBeforeAnyList) {
    // 1 MiB of 44-byte records holds 23831; every count above is refused
    // without a list or its request, whatever its size.
    for (const uint32_t count : {23832u, 48806446u, 0xFFFFFFFFu}) {
        // Declared inside the loop, so the simulated driver's port is back before the next round
        // installs its own.
        CountAnsweringDisplay display(count);
        ZantVideoTiming* out = nullptr;
        EXPECT_EQ(zantGetCustomVideoModes(context_.get(), &out), ZANT_INVALID_PARAMETER) << count;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(context_->customModes, nullptr);
        EXPECT_EQ(display.listRequests, 0) << count;
    }
    // The largest count is asked for (the simulated driver, holding none,
    // refuses the list).
    CountAnsweringDisplay display(23831);
    ZantVideoTiming* out = nullptr;
    EXPECT_EQ(zantGetCustomVideoModes(context_.get(), &out), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(display.listRequests, 1);
    // The list is made before the records are asked for, so it stays in the context when the
    // request is refused. Index 23831 is its end record, after 23831 entries.
    ASSERT_NE(context_->customModes, nullptr);
    EXPECT_EQ(context_->customModes[23831].hTotal, 0u);
}

TEST_F(CustomModes, FailedRecordsLeaveAZeroFilledList) {
    const ZantVideoTiming modes[] = {timingOf(5), timingOf(6), {}};
    ASSERT_EQ(zantSetCustomVideoModes(context_.get(), modes), ZANT_NO_ERROR);
    // Only the request for the records fails; the count of 2 has already been answered. The
    // context therefore keeps a list of three zero records, while the caller's pointer stays null.
    // After a failed count it would keep no list at all.
    home_.setFault("escape=0x6000060:0x80000007:fail");
    ZantVideoTiming* out = nullptr;
    EXPECT_EQ(zantGetCustomVideoModes(context_.get(), &out), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
    ASSERT_NE(context_->customModes, nullptr);
    EXPECT_EQ(context_->customModes[0].hTotal, 0u);
    EXPECT_EQ(context_->customModes[2].hTotal, 0u);
}

TEST_F(CustomModes, RefusedSetIsReported) {
    home_.setFault("escape=0x6000060:0x80000008:fail");
    const ZantVideoTiming modes[] = {timingOf(5), {}};
    EXPECT_EQ(zantSetCustomVideoModes(context_.get(), modes), ZANT_INVALID_PARAMETER);
}

TEST(CustomModesOnStock, TheEscapesGoToTheStockAdapter) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    home.setTrace(true);
    const ZantVideoTiming modes[] = {timingOf(5), {}};
    // Unlike the timing functions, these do not refuse a stock adapter themselves; the result
    // comes from the failed escape. The get stops after its count request, which is why two
    // escapes are expected in all and not three.
    EXPECT_EQ(zantSetCustomVideoModes(context.get(), modes), ZANT_INVALID_PARAMETER);
    ZantVideoTiming* list = nullptr;
    EXPECT_EQ(zantGetCustomVideoModes(context.get(), &list), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(home.escapes(kBoardEscape).size(), 2u); // sent, and refused by the stock driver
}

// --- desktop modes -------------------------------------------------------------------

struct ModeList {
    ZantSystemVideoMode* modes = nullptr;
    // Desktop mode lists belong to the caller and are released with free. The pointer stays null
    // when a call fails, and freeing null does nothing.
    ~ModeList() { std::free(modes); }
};

// Turns a list into tuples that can be compared in one step. The list must not be null and must
// end in a record of width 0; that record has to be zero in its other fields too.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> entriesOf(const ZantSystemVideoMode* list) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> entries;
    for (; list->width != 0; ++list)
        entries.emplace_back(list->width, list->height, list->refresh);
    EXPECT_EQ(list->height, 0u);
    EXPECT_EQ(list->refresh, 0u);
    return entries;
}

kt::sim::DisplayMode mode(uint32_t width, uint32_t height, uint32_t refresh, uint32_t bits = 32) {
    return {width, height, refresh, bits};
}

// Modes other than 32 bits per pixel and those of refresh 1 are skipped; a
// refresh of 0 stays; the order is the driver's and duplicates stay.
TEST(SystemVideoModeList, FiltersTheRawModesInTheirOrder) {
    SimHome home("720q");
    // machine() is edited as a local value and has no effect until setMachine hands it back. That
    // happens before the context is opened, so the context finds the changed modes.
    kt::sim::Machine machine = home.machine();
    // Of the six modes, the 16-bit and 8-bit ones are dropped for their depth and 1024 x 768 for
    // its refresh of 1. The other three stay, with 1280 x 1024 twice.
    machine.devices[0].modes = {mode(1280, 1024, 60), mode(640, 480, 60, 16),
                                mode(1024, 768, 1),   mode(800, 600, 0),
                                mode(1280, 1024, 60), mode(1600, 1200, 85, 8)};
    // The current mode is an index into the list, so it is set again whenever the list is
    // replaced.
    machine.devices[0].currentMode = 0;
    home.setMachine(machine);
    ScopedContext context;

    ModeList list;
    ASSERT_EQ(zantGetSystemVideoModeList(context.get(), 0, &list.modes), ZANT_NO_ERROR);
    using Entry = std::tuple<uint32_t, uint32_t, uint32_t>;
    EXPECT_EQ(entriesOf(list.modes),
              (std::vector<Entry>{{1280, 1024, 60}, {800, 600, 0}, {1280, 1024, 60}}));
}

TEST(SystemVideoModeList, ThePresetMonitorOffersItsThirtyTwoBitModes) {
    SimHome home("720q");
    ScopedContext context;
    ModeList list;
    ASSERT_EQ(zantGetSystemVideoModeList(context.get(), 0, &list.modes), ZANT_NO_ERROR);
    const auto entries = entriesOf(list.modes);
    // Two of the preset's modes do not pass the filter. A change to the preset's modes may need a
    // new number here.
    EXPECT_EQ(entries.size(), home.machine().devices[0].modes.size() - 2);
    for (const auto& [width, height, refresh] : entries)
        EXPECT_NE(refresh, 1u);
}

TEST(SystemVideoModeList, AnAdapterWithoutModesGivesTheEndRecordAlone) {
    SimHome home("720q");
    kt::sim::Machine machine = home.machine();
    machine.devices[0].modes.clear();
    machine.devices[0].currentMode = 0;
    home.setMachine(machine);
    ScopedContext context;
    ModeList list;
    // Having no modes is a success with an empty list, not an error, so the caller still gets
    // memory to free.
    ASSERT_EQ(zantGetSystemVideoModeList(context.get(), 0, &list.modes), ZANT_NO_ERROR);
    EXPECT_TRUE(entriesOf(list.modes).empty());
}

TEST(SystemVideoModeList, SecondOutputNeedsASecondaryHead) {
    SimHome home("720q");
    ScopedContext context;
    ZantSystemVideoMode* untouched = reinterpret_cast<ZantSystemVideoMode*>(&home);
    ZantSystemVideoMode* out = untouched;
    // Output 1 is refused because this board has no second head, output 2 because no such output
    // exists. Both leave the caller's pointer at its marker, which is compared and never read.
    EXPECT_EQ(zantGetSystemVideoModeList(context.get(), 1, &out), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetSystemVideoModeList(context.get(), 2, &out), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(out, untouched);

    SimHome stock("radeon-9800pro");
    kt::sim::Machine machine = stock.machine();
    // The second device gets a single mode that tells it apart, so the answer cannot have come
    // from the first head.
    machine.devices[1].modes = {mode(1920, 1080, 50)};
    machine.devices[1].currentMode = 0;
    stock.setMachine(machine);
    ScopedContext stockContext;
    ModeList list;
    ASSERT_EQ(zantGetSystemVideoModeList(stockContext.get(), 1, &list.modes), ZANT_NO_ERROR);
    using Entry = std::tuple<uint32_t, uint32_t, uint32_t>;
    EXPECT_EQ(entriesOf(list.modes), (std::vector<Entry>{{1920, 1080, 50}}));
}

// A board whose second head is a stock adapter's secondary: output 1 of the
// desktop mode functions is that head.
TEST(BoardWithAStockSecondaryHead, OutputOneOfTheDesktopModeFunctionsIsThatHead) {
    SimHome home("720q");
    kt::test::addStockSecondaryHead(home);
    kt::sim::Machine machine = home.machine();
    // The reference points into the local copy of the machine, which is not resized afterwards, so
    // the device name can still be read from it below.
    kt::sim::DeviceDescription& head = machine.devices.back();
    head.modes = {mode(1920, 1080, 50), mode(800, 600, 60)};
    head.currentMode = 0;
    home.setMachine(machine);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // The first head decides the kind of adapter: with a stock second head, the context still
    // counts as a board.
    ASSERT_EQ(context->isStockAdapter, 0u);
    ASSERT_EQ(context->hasSecondary, 1u);

    ModeList list;
    ASSERT_EQ(zantGetSystemVideoModeList(context.get(), 1, &list.modes), ZANT_NO_ERROR);
    using Entry = std::tuple<uint32_t, uint32_t, uint32_t>;
    EXPECT_EQ(entriesOf(list.modes), (std::vector<Entry>{{1920, 1080, 50}, {800, 600, 60}}));
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(zantGetSystemCurrentVideoMode(context.get(), 1, &width, &height, &refresh),
              ZANT_NO_ERROR);
    EXPECT_EQ(std::tuple(width, height, refresh), std::tuple(1920u, 1080u, 50u));

    home.setTrace(true);
    ASSERT_EQ(zantSetSystemCurrentVideoMode(context.get(), 1, 800, 600, 60), ZANT_NO_ERROR);
    int changes = 0;
    for (const kt::test::TraceRecord& record : home.trace())
        if (record.kind == "display") {
            ++changes;
            // Both calls must name the second head. A change sent to the first one could otherwise
            // go unnoticed until the mode is read back.
            EXPECT_EQ(record.device, head.deviceName);
        }
    EXPECT_EQ(changes, 2); // the test, then the apply
    ASSERT_EQ(zantGetSystemCurrentVideoMode(context.get(), 1, &width, &height, &refresh),
              ZANT_NO_ERROR);
    EXPECT_EQ(std::tuple(width, height, refresh), std::tuple(800u, 600u, 60u));
}

TEST(SystemCurrentVideoMode, ReadsTheModeTheOutputShows) {
    SimHome home("725d");
    ScopedContext context;
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(zantGetSystemCurrentVideoMode(context.get(), 0, &width, &height, &refresh),
              ZANT_NO_ERROR);
    EXPECT_EQ(width, 1600u);
    EXPECT_EQ(height, 1200u);
    EXPECT_EQ(refresh, 60u);
    // The preset has one head, so output 1 is refused and not answered with the mode of output 0.
    EXPECT_EQ(zantGetSystemCurrentVideoMode(context.get(), 1, &width, &height, &refresh),
              ZANT_INVALID_PARAMETER);
}

// Last errors 0, 6 and 1801 mean the head shows no mode: zeros, result 0.
TEST(SystemCurrentVideoMode, BenignLastErrorsGiveZeros) {
    for (const uint32_t lastError : {0u, 6u, 1801u}) {
        SCOPED_TRACE(lastError);
        SimHome home("720q");
        ScopedContext context;
        // The failure is set after the context is open, and each round has a new machine, so no
        // error number carries over.
        home.setFault("display-settings=error:" + std::to_string(lastError));
        // The starting 9s show that the zeros are written by the call and were not there before.
        uint32_t width = 9, height = 9, refresh = 9;
        testing::internal::CaptureStderr();
        EXPECT_EQ(zantGetSystemCurrentVideoMode(context.get(), 0, &width, &height, &refresh),
                  ZANT_NO_ERROR);
        // These errors must also be silent, unlike the one in the next test.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(width, 0u);
        EXPECT_EQ(height, 0u);
        EXPECT_EQ(refresh, 0u);
    }
}

TEST(SystemCurrentVideoMode, OtherLastErrorsAreReportedOnce) {
    SimHome home("720q");
    ScopedContext context;
    home.setFault("display-settings=error:5");
    uint32_t width = 9, height = 9, refresh = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zantGetSystemCurrentVideoMode(context.get(), 0, &width, &height, &refresh),
              ZANT_DEVICE_NOT_FOUND);
    // The whole output is compared, so a second message or another wording would fail. The values
    // keep their 9s, in contrast to the errors that give zeros.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: EnumDisplaySettingsEx 5\n");
    EXPECT_EQ(width, 9u);
    EXPECT_EQ(refresh, 9u);
}

// --- enhanced video modes -----------------------------------------------------------

struct EnhancedCase {
    const char* preset;
    uint32_t mode;
    // The table writes results as numbers: 0 for an accepted mode, 1 for a refused one and 2 for a
    // stock adapter.
    int32_t result;
};

class EnhancedVideoMode : public testing::TestWithParam<EnhancedCase> {};

TEST_P(EnhancedVideoMode, AcceptedModesDependOnTheChips) {
    SimHome home(GetParam().preset);
    ScopedContext context;
    home.setTrace(true);
    EXPECT_EQ(zantSetEnhancedVideoMode(context.get(), GetParam().mode), GetParam().result);
    const auto sets = home.escapes(kBoardEscape);
    if (GetParam().result == ZANT_NO_ERROR) {
        ASSERT_FALSE(sets.empty());
        // The library may send other board requests before the set, so only the last one is
        // compared. It is the header and one word, 12 bytes.
        EXPECT_EQ(sets.back().in, wordBytes({12, wireValue(BoardSubfunction::SetEnhancedVideoMode),
                                             GetParam().mode}));
        uint32_t held = 99;
        ASSERT_EQ(zantGetEnhancedVideoMode(context.get(), &held), ZANT_NO_ERROR);
        EXPECT_EQ(held, GetParam().mode);
    } else {
        // Other requests are allowed when a mode is refused; the set itself must not be among
        // them.
        for (const auto& record : sets)
            EXPECT_NE(record.sub, wireValue(BoardSubfunction::SetEnhancedVideoMode));
    }
}

// Modes 2 and 3 separate the two boards: refused on 720d and accepted on 720q. Modes 5 and 6 are
// refused on both. The stock adapter gives 2 even for mode 6, so the adapter is checked before the
// mode.
INSTANTIATE_TEST_SUITE_P(Boards, EnhancedVideoMode,
                         testing::Values(EnhancedCase{"720d", 0, 0}, EnhancedCase{"720d", 1, 0},
                                         EnhancedCase{"720d", 4, 0}, EnhancedCase{"720d", 2, 1},
                                         EnhancedCase{"720d", 3, 1}, EnhancedCase{"720d", 5, 1},
                                         EnhancedCase{"720d", 6, 1}, EnhancedCase{"720q", 2, 0},
                                         EnhancedCase{"720q", 3, 0}, EnhancedCase{"720q", 4, 0},
                                         EnhancedCase{"720q", 5, 1}, EnhancedCase{"720q", 6, 1},
                                         EnhancedCase{"radeon-9800pro", 0, 2},
                                         EnhancedCase{"radeon-9800pro", 6, 2}));

TEST(EnhancedVideoModeChips, AnUnknownChipCountAcceptsTheWiderSet) {
    SimHome home("720d");
    ScopedContext context;
    // The board is the one with the narrower set in the table above, so the mode can be accepted
    // only because the request for the chip count fails. The second call shows that the wider set
    // has limits too.
    home.setFault("escape=0x6000060:0x8000000A:fail");
    EXPECT_EQ(zantSetEnhancedVideoMode(context.get(), ZANT_EVIDEO_MODE_DUO), ZANT_NO_ERROR);
    EXPECT_EQ(zantSetEnhancedVideoMode(context.get(), ZANT_EVIDEO_MODE_DUO_ACTIVE_STEREO),
              ZANT_INVALID_PARAMETER);
}

TEST(ModeDynamic, ValuesPassUnchecked) {
    SimHome home("720q");
    ScopedContext context;
    home.setTrace(true);
    // The four values go out in the order of the arguments, and even 0xFFFFFFFF is not refused.
    // The length is 8 + 4 x 4 = 24.
    EXPECT_EQ(zantPreSetModeDynamic(context.get(), 4, 3, 0xFFFFFFFF, 1), ZANT_NO_ERROR);
    EXPECT_EQ(zantSetModeDynamic(context.get(), 0x12345678), ZANT_NO_ERROR);
    const auto sent = home.escapes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].in,
              wordBytes({24, wireValue(BoardSubfunction::PreSetModeDynamic), 4, 3, 0xFFFFFFFF, 1}));
    EXPECT_EQ(sent[1].in, wordBytes({12, wireValue(BoardSubfunction::SetModeDynamic), 0x12345678}));
    home.setFault("escape=0x6000060:0x80000038:fail");
    EXPECT_EQ(zantSetModeDynamic(context.get(), 1), ZANT_INVALID_PARAMETER);

    SimHome stock("radeon-9800pro");
    ScopedContext stockContext;
    uint32_t mode = 0;
    // The values are not checked, but the adapter is: all three functions refuse the stock one.
    EXPECT_EQ(zantPreSetModeDynamic(stockContext.get(), 1, 2, 3, 4), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantSetModeDynamic(stockContext.get(), 1), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantGetEnhancedVideoMode(stockContext.get(), &mode), ZANT_FUNCTION_NOT_SUPPORTED);
}

// --- changing the desktop mode ----------------------------------------------------

namespace desktop_change {

using kt::test::TraceRecord;

// The session and display calls of the trace, as "op station/desktop" and
// "change FLAGS" lines, in order.
std::vector<std::string> sessionAndDisplayCalls(const SimHome& home) {
    // Turns the trace into short lines, so that a whole sequence can be compared at once and a
    // missing, extra or misplaced call shows up. A failed session call gets " failed" after its
    // name; display changes are told apart by their flags.
    std::vector<std::string> calls;
    for (const TraceRecord& record : home.trace()) {
        if (record.kind == "session")
            calls.push_back(record.op + (record.ok ? "" : " failed"));
        else if (record.kind == "display")
            calls.push_back("change " + std::to_string(record.values.at("flags")));
    }
    return calls;
}

// The station and desktop in use are read first, because they are needed for the way back. The
// interactive station is entered before the input desktop is opened.
const std::vector<std::string> kEnter = {"processWindowStation", "threadDesktop",
                                         "openWindowStation",    "setProcessWindowStation",
                                         "openInputDesktop",     "setThreadDesktop"};
// The process returns to its old station before the opened one is closed, and the thread to its
// old desktop likewise, because Windows does not close a station or desktop that is still in use
// by the caller.
const std::vector<std::string> kLeave = {"setProcessWindowStation", "closeWindowStation",
                                         "setThreadDesktop", "closeDesktop"};

// Joins the parts in the order given, so an expected trace can be written as entering, the changes
// and leaving.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Runs the process away from the interactive station, as a service would.
void startOnAServiceStation(SimHome& home) {
    // Must be called before the context is opened, as the tests below do. With a station other
    // than the interactive one, a session that was not put back can be seen by its name.
    kt::sim::Machine machine = home.machine();
    machine.session.windowStation = "Service-0x0-3e7$";
    home.setMachine(machine);
}

TEST(SetSystemCurrentVideoMode, TestsAppliesAndPutsTheSessionBack) {
    SimHome home("720q");
    startOnAServiceStation(home);
    ScopedContext context;
    home.setTrace(true);

    ASSERT_EQ(zantSetSystemCurrentVideoMode(context.get(), 0, 1024, 768, 75), ZANT_NO_ERROR);
    // In the Windows display flags, 3 asks for a test together with a registry update. 1073741825
    // is 0x40000001, a reset together with a registry update, and this is the call that applies
    // the mode.
    EXPECT_EQ(sessionAndDisplayCalls(home),
              concat({kEnter, {"change 3", "change 1073741825"}, kLeave}));
    const auto changes = home.trace();
    // The loop covers the test and the apply, so the mode that is tested must be the one that is
    // applied.
    for (const TraceRecord& record : changes)
        if (record.kind == "display") {
            EXPECT_EQ(record.device, "\\\\.\\DISPLAY1");
            // This is the sum of the Windows field bits for depth 0x40000, width 0x80000, height
            // 0x100000 and frequency 0x400000. The position is not among them.
            EXPECT_EQ(record.values.at("fields"), 0x5C0000);
            EXPECT_EQ(record.values.at("bitsPerPel"), 32);
            EXPECT_EQ(record.values.at("width"), 1024);
            EXPECT_EQ(record.values.at("height"), 768);
            EXPECT_EQ(record.values.at("frequency"), 75);
        }
    EXPECT_EQ(kt::sim::currentSessionPlace().windowStation, "Service-0x0-3e7$");

    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(zantGetSystemCurrentVideoMode(context.get(), 0, &width, &height, &refresh),
              ZANT_NO_ERROR);
    EXPECT_EQ(std::tie(width, height, refresh), std::make_tuple(1024u, 768u, 75u));
    ZantVideoTiming timing{};
    // The change must reach the driver's timing as well as the desktop mode, so both are read
    // back.
    ASSERT_EQ(zantGetCurrentVideoTiming(context.get(), &timing), ZANT_NO_ERROR);
    EXPECT_EQ(timing.hDisplay, 1024u);
    EXPECT_EQ(timing.vRefresh, 75u);
}

TEST(SetSystemCurrentVideoMode, SecondOutputWithoutASecondaryTouchesNothing) {
    SimHome home("720q");
    ScopedContext context;
    home.setTrace(true);
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 1, 1024, 768, 60),
              ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 2, 1024, 768, 60),
              ZANT_INVALID_PARAMETER);
    // The whole trace is empty, session calls included, so the output is checked before the
    // session is entered.
    EXPECT_TRUE(home.trace().empty());
}

TEST(SetSystemCurrentVideoMode, TheSecondaryGoesRightOfThePrimary) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_EQ(context->hasSecondary, 1u);
    home.setTrace(true);
    ASSERT_EQ(zantSetSystemCurrentVideoMode(context.get(), 1, 800, 600, 60), ZANT_NO_ERROR);
    int changes = 0;
    for (const TraceRecord& record : home.trace())
        if (record.kind == "display") {
            ++changes;
            EXPECT_EQ(record.device, "\\\\.\\DISPLAY2");
            // The same fields as for the first output with 0x20 added, the Windows bit for the
            // position.
            EXPECT_EQ(record.values.at("fields"), 0x5C0020);
            // The second head starts at the primary's right edge, level with its top, so the two
            // desktops neither overlap nor leave a gap.
            EXPECT_EQ(record.values.at("x"), 1280);
            EXPECT_EQ(record.values.at("y"), 0);
        }
    EXPECT_EQ(changes, 2);
    // The second argument picks the device. Reading its state shows that the position was stored
    // there and not only sent.
    const auto secondary = home.driverField("desktopMode", 1);
    EXPECT_EQ(secondary[1], 800u);  // width
    EXPECT_EQ(secondary[5], 1280u); // x
}

TEST(SetSystemCurrentVideoMode, ARejectedModeIsNotApplied) {
    SimHome home("720q");
    ScopedContext context;
    home.setTrace(true);
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 0, 1280, 1024, 85),
              ZANT_INVALID_PARAMETER);
    // Leaves only the second request's calls in the trace.
    home.clearTrace();
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 0, 640, 480, 75),
              ZANT_INVALID_PARAMETER);
    // The test call comes back refused, so no call with the apply flags follows, and the session
    // is still put back.
    EXPECT_EQ(sessionAndDisplayCalls(home), concat({kEnter, {"change 3"}, kLeave}));
}

TEST(SetSystemCurrentVideoMode, AFailedApplyIsReported) {
    SimHome home("720q");
    ScopedContext context;
    home.setFault("display-change=fail");
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 0, 800, 600, 60),
              ZANT_INVALID_PARAMETER);
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(zantGetSystemCurrentVideoMode(context.get(), 0, &width, &height, &refresh),
              ZANT_NO_ERROR);
    // The desktop keeps the width it started with.
    EXPECT_EQ(width, 1280u);
}

TEST(SetSystemCurrentVideoMode, AnUnreadablePrimaryModeGivesThreeAndPutsTheSessionBack) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    // To place the second head the library needs the primary's mode. It reads it after entering
    // the session and before any change, so the expected trace holds no change call, only the way
    // in and out.
    home.setFault("display-settings=error:5");
    home.setTrace(true);
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 1, 800, 600, 60), ZANT_DEVICE_NOT_FOUND);
    EXPECT_EQ(sessionAndDisplayCalls(home), concat({kEnter, kLeave}));
}

// Each session call that can fail ends the change with 3, after putting back
// exactly what was done, in the same order as a completed change.
struct SessionFaultCase {
    // The text for setFault. The test below also compares it to leave out one check.
    const char* fault;
    // The complete expected sequence, with the failing call marked, so it shows both what is
    // undone and what must not be.
    std::vector<std::string> calls;
};

class SetSystemCurrentVideoModeSession : public testing::TestWithParam<SessionFaultCase> {};

TEST_P(SetSystemCurrentVideoModeSession, FailureGivesThreeAndUndoesWhatWasDone) {
    SimHome home("720q");
    startOnAServiceStation(home);
    ScopedContext context;
    home.setFault(GetParam().fault);
    home.setTrace(true);
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context.get(), 0, 800, 600, 60), ZANT_DEVICE_NOT_FOUND);
    EXPECT_EQ(sessionAndDisplayCalls(home), GetParam().calls);
    // The mode can still be read with the fault in place, as reading it does not go through the
    // failing session calls. The old width shows that nothing was changed.
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(zantGetSystemCurrentVideoMode(context.get(), 0, &width, &height, &refresh),
              ZANT_NO_ERROR);
    EXPECT_EQ(width, 1280u);
    // With this fault the process's station cannot be read, so its name is left out of the check.
    if (std::string(GetParam().fault) != "session=no-station") {
        EXPECT_EQ(kt::sim::currentSessionPlace().windowStation, "Service-0x0-3e7$");
    }
}

// Both places are read before either result is looked at, so threadDesktop is called even after a
// failed processWindowStation. A station that was opened but not entered is only closed. Once
// entered, the old one is set again first. When the desktop cannot be entered, it is closed last,
// without a setThreadDesktop back, because the thread never left its own.
INSTANTIATE_TEST_SUITE_P(
    EachCall, SetSystemCurrentVideoModeSession,
    testing::Values(
        SessionFaultCase{"session=no-station", {"processWindowStation failed", "threadDesktop"}},
        SessionFaultCase{"session=no-desktop", {"processWindowStation", "threadDesktop failed"}},
        SessionFaultCase{"session=winsta0-denied",
                         {"processWindowStation", "threadDesktop", "openWindowStation failed"}},
        SessionFaultCase{"session=enter-station-refused",
                         {"processWindowStation", "threadDesktop", "openWindowStation",
                          "setProcessWindowStation failed", "closeWindowStation"}},
        SessionFaultCase{"session=no-input-desktop",
                         {"processWindowStation", "threadDesktop", "openWindowStation",
                          "setProcessWindowStation", "openInputDesktop failed",
                          "setProcessWindowStation", "closeWindowStation"}},
        SessionFaultCase{"session=enter-desktop-refused",
                         {"processWindowStation", "threadDesktop", "openWindowStation",
                          "setProcessWindowStation", "openInputDesktop", "setThreadDesktop failed",
                          "setProcessWindowStation", "closeWindowStation", "closeDesktop"}}));

} // namespace desktop_change

} // namespace
