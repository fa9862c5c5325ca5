// The rules of the genlock cable: which boards count as masters, when a
// beat has expired, when two timings lock, and what a member file holds.
#include "platform/sim/driver/sync_bus.h"
#include "platform/sim/driver/timings.h"

#include <gtest/gtest.h>

namespace {

using kt::sim::BusBoard;
using kt::sim::BusMember;
using kt::sim::SyncState;

// A fixed clock passed to each check, so no result depends on real time.
constexpr int64_t kNow = 1'000'000;
// With this interval a beat lasts 1,500 ms: the cable cases test ages of 1,500 and 1,501.
constexpr uint32_t kInterval = 500;

// Mode 0 is a slave, 1 a master and 2 an external reference in the cases below. Boards made with
// the same size get the same timing, so a case changes width and height to make timings differ.
BusBoard board(uint32_t mode, uint32_t width = 1280, uint32_t height = 1024,
               const char* device = "\\\\.\\DISPLAY1") {
    BusBoard made;
    made.device = device;
    made.genlockMode = mode;
    kt::sim::timingForMode(width, height, 60, made.timing);
    return made;
}

// ageMs moves the beat into the past: an age of 1,501 gives a beat at 998,499.
BusMember member(const char* name, std::vector<BusBoard> boards, int64_t ageMs = 0) {
    BusMember made;
    made.member = name;
    made.beatAtMs = kNow - ageMs;
    made.intervalMs = kInterval;
    made.boards = std::move(boards);
    return made;
}

// An empty expected means that the cable has no say about the board, which is different from
// NoMaster.
struct CableCase {
    const char* what;
    std::vector<BusMember> bus;
    BusBoard self;
    std::optional<SyncState> expected;
};

class CableTest : public testing::TestWithParam<CableCase> {};

// The checked board belongs to the member "self". An entry with that member name and the same
// device is the board's own record and is not counted; the same name with another device is.
TEST_P(CableTest, DecidesTheState) {
    const CableCase& c = GetParam();
    EXPECT_EQ(kt::sim::syncStateOnBus(c.bus, "self", c.self, kNow), c.expected) << c.what;
}

// The two masters differ only in member name, which is enough for them to count as two.
const BusMember kMaster = member("m", {board(1)});
const BusMember kOtherMaster = member("n", {board(1)});
const BusMember kSlave = member("s", {board(0)});

// A master under test counts itself, so one other master on the bus already gives SeveralMasters.
// Tests are named by index because the descriptions contain spaces, which test names cannot.
INSTANTIATE_TEST_SUITE_P(
    Cases, CableTest,
    testing::Values(
        CableCase{"a slave on an empty cable", {}, board(0), SyncState::NoMaster},
        CableCase{"a slave with one master", {kMaster, kSlave}, board(0), SyncState::Aligned},
        CableCase{"a slave with two", {kMaster, kOtherMaster}, board(0), SyncState::SeveralMasters},
        CableCase{
            "a slave on another mode", {kMaster}, board(0, 1024, 768), SyncState::TimingDiffers},
        CableCase{"the only master", {kSlave}, board(1), SyncState::Aligned},
        CableCase{"a master beside another", {kMaster}, board(1), SyncState::SeveralMasters},
        CableCase{"a master's own stale file does not count against it",
                  {member("self", {board(1)})},
                  board(1),
                  SyncState::Aligned},
        CableCase{"another board of the same machine is another master",
                  {member("self", {board(1, 1280, 1024, "\\\\.\\DISPLAY2")})},
                  board(1),
                  SyncState::SeveralMasters},
        CableCase{"a master whose beat is three intervals old is still on",
                  {member("m", {board(1)}, 3 * kInterval)},
                  board(0),
                  SyncState::Aligned},
        CableCase{"one beat later it is gone",
                  {member("m", {board(1)}, 3 * kInterval + 1)},
                  board(0),
                  SyncState::NoMaster},
        CableCase{"an external reference is not the cable's", {kMaster}, board(2), std::nullopt}),
    [](const auto& row) { return "case" + std::to_string(row.index); });

// The copy keeps its fresh beat and its master board, so the problem text alone makes it dead. The
// same slave is Aligned when the undamaged kMaster is on the bus.
TEST(CableTest, ADamagedMemberIsNeverLive) {
    BusMember damaged = kMaster;
    damaged.problem = "damaged: unexpected end";
    EXPECT_FALSE(damaged.liveAt(kNow));
    EXPECT_EQ(kt::sim::syncStateOnBus({damaged}, "self", board(0), kNow), SyncState::NoMaster);
}

// Integer division rounds down, so the first offset is within a tenth of a percent and the second
// is above it: for a clock of 100,000 they are 100 and 102.
TEST(TimingLock, PullsAPixelClockByATenthOfAPercentAtMost) {
    BusBoard a = board(0);
    BusBoard b = board(0);
    const uint32_t clock = a.timing[0];
    b.timing[0] = clock + clock / 1000;
    EXPECT_TRUE(kt::sim::timingsMatch(a.timing, b.timing));
    b.timing[0] = clock + clock / 1000 + 2;
    EXPECT_FALSE(kt::sim::timingsMatch(a.timing, b.timing));
    // Rebuilding b restores its clock, so the changed total is the only difference. Totals get no
    // tolerance: one unit breaks the lock.
    b = board(0);
    b.timing[4] += 1; // horizontal total
    EXPECT_FALSE(kt::sim::timingsMatch(a.timing, b.timing));
    b = board(0);
    b.timing[9] += 1; // vertical total
    EXPECT_FALSE(kt::sim::timingsMatch(a.timing, b.timing));
}

// Compares the text and not the pointers, so a change of wording fails here.
TEST(StateNames, NameEveryState) {
    EXPECT_STREQ(kt::sim::syncStateName(SyncState::Aligned), "aligned");
    EXPECT_STREQ(kt::sim::syncStateName(SyncState::NoMaster), "no master");
    EXPECT_STREQ(kt::sim::syncStateName(SyncState::SeveralMasters), "more than one master");
    EXPECT_STREQ(kt::sim::syncStateName(SyncState::TimingDiffers), "timing differs");
}

} // namespace
