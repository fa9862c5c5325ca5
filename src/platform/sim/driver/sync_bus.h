// The genlock cable between simulated machines. A wall's machines name one
// folder in machine.json ("syncBus"); each machine that is on the cable
// publishes its boards there as one small file, <member>.json, rewritten
// (write and rename) by a heartbeat that `ktsim bus join` keeps. A board's
// vertical sync alignment is worked out from the cable when it is asked:
// the driver only reads the folder, never writes it, and holds no lock on it,
// so a stopped or crashed master never holds up a slave; its beat just grows
// old and it drops off the cable.
//
// A slave is aligned when exactly one live master is on its cable and their
// timings match; a master when no other live master is on it. Timings match
// when the horizontal and vertical totals are equal and the pixel clocks are
// within 0.1 % of each other (a frame lock pulls a slave's pixel clock by a
// small fraction; beyond that, its refresh differs by the same 0.1 %, which
// no frame lock follows). A board in any other genlock mode (an external
// reference) keeps the status its driver state holds, as without a cable.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt::sim {

// The alignment status word a board on a cable answers.
enum class SyncState : uint32_t {
    Aligned = 0,
    NoMaster = 1,
    SeveralMasters = 2,
    TimingDiffers = 3,
};

// "aligned", "no master", "more than one master", "timing differs".
const char* syncStateName(SyncState state);

inline constexpr uint32_t kGenlockSlave = 0;
inline constexpr uint32_t kGenlockMaster = 1;

// One board as its machine publishes it.
struct BusBoard {
    std::string device; // the display device name, e.g. "\\.\DISPLAY1"
    uint32_t genlockMode = 0;
    uint32_t timing[kTimingWords] = {};
};

// One member file as read from the cable.
struct BusMember {
    std::string member;
    std::string problem; // empty when the file was read and understood
    int64_t beatAtMs = 0;
    uint32_t intervalMs = 0;
    std::vector<BusBoard> boards;

    // A member is live while its last beat is younger than three intervals.
    bool liveAt(int64_t nowMs) const;
};

inline constexpr uint32_t kMinBeatIntervalMs = 100;
inline constexpr uint32_t kMaxBeatIntervalMs = 60'000;
inline constexpr uint32_t kBeatsBeforeExpiry = 3;

int64_t busNowMs();

// Every member file on the cable, sorted by member name. A file that cannot
// be read or understood is listed with its problem and otherwise ignored.
// Nothing when the folder cannot be listed; `error` says why.
std::optional<std::vector<BusMember>> readBus(const std::string& path, std::string& error);

// The state of board `self` of machine `member`, given what is on the cable
// now. Nothing when the board's genlock mode is neither slave nor master.
std::optional<SyncState> syncStateOnBus(const std::vector<BusMember>& bus,
                                        const std::string& member, const BusBoard& self,
                                        int64_t nowMs);

// The state of one board of this machine on its cable, read now: `device`
// is its display device name, `board` its registers. Nothing when the board
// is in neither mode the cable decides (see above).
std::optional<SyncState> alignmentOnCable(const SyncBusDescription& bus, const std::string& device,
                                          const BoardRegisters& board);

// The member file's text for a machine's boards, beating at `nowMs`.
std::string busMemberText(const std::string& member, uint32_t intervalMs, int64_t nowMs,
                          const std::vector<BusBoard>& boards);

bool timingsMatch(const uint32_t (&a)[kTimingWords], const uint32_t (&b)[kTimingWords]);

// The refresh a timing gives, in Hz.
double timingRefresh(const uint32_t (&timing)[kTimingWords]);

} // namespace kt::sim
