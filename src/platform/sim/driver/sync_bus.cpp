/*
 * Turns a folder of JSON member files into the alignment state of one board. alignmentOnCable
 * copies the board's registers into a BusBoard, readBus lists and parses the folder, and
 * syncStateOnBus counts the live masters and compares timings. Parse errors travel as exceptions
 * from readBoard to readMemberText, which stores them in the member's problem, so one bad file
 * does not fail the whole read. busMemberText writes the JSON that these readers expect, so its
 * keys and kFormat have to change together with them.
 */
#include "platform/sim/driver/sync_bus.h"

#include "platform/sim/base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <nlohmann/json.hpp>

namespace kt::sim {
namespace {

using Json = nlohmann::json;

constexpr int kFormat = 1;
constexpr std::string_view kSuffix = ".json";
constexpr size_t kMemberFileLimit = 64 * 1024;
constexpr size_t kMaxBoards = kMaxDevices;

// Timing words the cable compares (see timingForMode's order).
constexpr size_t kPixelClock = 0;
constexpr size_t kHorizontalTotal = 4;
constexpr size_t kVerticalTotal = 9;

struct StateName {
    SyncState state;
    const char* name;
};

constexpr StateName kStateNames[] = {
    {SyncState::Aligned, "aligned"},
    {SyncState::NoMaster, "no master"},
    {SyncState::SeveralMasters, "more than one master"},
    {SyncState::TimingDiffers, "timing differs"},
};

// The member a file name stands for, or "" for a file that is no member
// file (the temporary files of a write in progress among them).
std::string memberOfFile(const std::string& name) {
    // The size test also turns away a bare ".json", which would leave an empty member name.
    // "wall1.json" gives "wall1", provided validBusMember accepts it.
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix))
        return "";
    std::string member = name.substr(0, name.size() - kSuffix.size());
    return validBusMember(member) ? member : "";
}

// Json::at and get throw on a missing key or a wrong type, and readMemberText catches that. The
// word count must be exact because board.timing is a fixed array.
BusBoard readBoard(const Json& json) {
    BusBoard board;
    board.device = json.at("device").get<std::string>();
    board.genlockMode = json.at("genlockMode").get<uint32_t>();
    const Json& timing = json.at("timing");
    if (!timing.is_array() || timing.size() != kTimingWords)
        throw std::invalid_argument("timing: expected " + std::to_string(kTimingWords) + " words");
    for (size_t i = 0; i < kTimingWords; ++i)
        board.timing[i] = timing[i].get<uint32_t>();
    return board;
}

// Fills `member` from its file's text; a problem names what is wrong.
void readMemberText(const std::string& text, BusMember& member) {
    try {
        const Json json = Json::parse(text);
        if (json.at("format").get<int>() != kFormat)
            throw std::invalid_argument("unsupported format");
        // The name inside has to agree with the file name, so a member file copied under another
        // name does not add a second master.
        if (json.at("member").get<std::string>() != member.member)
            throw std::invalid_argument("the file names another member");
        member.beatAtMs = json.at("beatAtMs").get<int64_t>();
        member.intervalMs = json.at("intervalMs").get<uint32_t>();
        // The interval decides how long a beat counts in liveAt: at the upper bound of 60000 ms, a
        // member that stops stays on the cable for 180 s.
        if (member.intervalMs < kMinBeatIntervalMs || member.intervalMs > kMaxBeatIntervalMs)
            throw std::invalid_argument("intervalMs out of range");
        const Json& boards = json.at("boards");
        if (!boards.is_array() || boards.size() > kMaxBoards)
            throw std::invalid_argument("boards: expected an array of at most " +
                                        std::to_string(kMaxBoards));
        for (const Json& board : boards)
            member.boards.push_back(readBoard(board));
    } catch (const std::exception& error) {
        // An error in the third board comes after two were already pushed; clearing them keeps a
        // damaged member from showing half its boards.
        member.boards.clear();
        member.problem = std::string("damaged: ") + error.what();
    }
}

BusMember readMember(const std::string& path, const std::string& name) {
    BusMember member;
    member.member = name;
    std::string text;
    const Status status = readWholeFile(path, text, kMemberFileLimit);
    if (!status.ok())
        member.problem = status.message();
    else
        readMemberText(text, member);
    return member;
}

bool isSelf(const BusMember& member, const BusBoard& board, const std::string& selfMember,
            const BusBoard& self) {
    return member.member == selfMember && board.device == self.device;
}

} // namespace

const char* syncStateName(SyncState state) {
    for (const StateName& row : kStateNames)
        if (row.state == state)
            return row.name;
    return "unknown";
}

// The limit is inclusive: with a 1000 ms interval, a beat 3000 ms old is still live and one 3001
// ms old is not. A member with a problem is not live, whatever its beat says.
bool BusMember::liveAt(int64_t nowMs) const {
    return problem.empty() && nowMs - beatAtMs <= int64_t(kBeatsBeforeExpiry) * intervalMs;
}

// Wall-clock time, because a beat written by one process is judged by another. Setting the clock
// therefore ages or freshens the beats already on the cable.
int64_t busNowMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::optional<std::vector<BusMember>> readBus(const std::string& path, std::string& error) {
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<BusMember> members;
    while (const dirent* entry = readdir(directory)) {
        const std::string member = memberOfFile(entry->d_name);
        if (!member.empty())
            members.push_back(readMember(path + "/" + entry->d_name, member));
    }
    closedir(directory);
    // readdir promises no order, so sorting keeps the listing the same from call to call.
    std::sort(members.begin(), members.end(),
              [](const BusMember& a, const BusMember& b) { return a.member < b.member; });
    return members;
}

bool timingsMatch(const uint32_t (&a)[kTimingWords], const uint32_t (&b)[kTimingWords]) {
    if (a[kHorizontalTotal] != b[kHorizontalTotal] || a[kVerticalTotal] != b[kVerticalTotal])
        return false;
    // The difference is measured against the higher clock, so the order of the arguments does not
    // matter, and 64 bits hold the product. 108000 and 108108 match (108 * 1000 <= 108108); 108000
    // and 108109 do not (109000 > 108109).
    const uint64_t low = std::min(a[kPixelClock], b[kPixelClock]);
    const uint64_t high = std::max(a[kPixelClock], b[kPixelClock]);
    return (high - low) * 1000 <= high;
}

// The clock is in kHz, hence the factor 1000: 108000 over 1688 x 1066 pixels gives about 60.02 Hz.
// A zero total gives 0 instead of a division by zero.
double timingRefresh(const uint32_t (&timing)[kTimingWords]) {
    const double pixels = double(timing[kHorizontalTotal]) * double(timing[kVerticalTotal]);
    return pixels == 0 ? 0 : double(timing[kPixelClock]) * 1000.0 / pixels;
}

std::optional<SyncState> syncStateOnBus(const std::vector<BusMember>& bus,
                                        const std::string& member, const BusBoard& self,
                                        int64_t nowMs) {
    if (self.genlockMode != kGenlockSlave && self.genlockMode != kGenlockMaster)
        return std::nullopt;
    // These pointers lead into `bus`, so they hold only while its vectors stay unchanged.
    std::vector<const BusBoard*> masters;
    for (const BusMember& other : bus) {
        if (!other.liveAt(nowMs))
            continue;
        // The board's own published entry is skipped, or a master would count itself as a rival.
        // Another master board in the same member file still counts.
        for (const BusBoard& board : other.boards)
            if (board.genlockMode == kGenlockMaster && !isSelf(other, board, member, self))
                masters.push_back(&board);
    }
    if (self.genlockMode == kGenlockMaster)
        return masters.empty() ? SyncState::Aligned : SyncState::SeveralMasters;
    if (masters.empty())
        return SyncState::NoMaster;
    // With two masters there is no single timing to compare with, so the count is settled before
    // front() is read.
    if (masters.size() > 1)
        return SyncState::SeveralMasters;
    return timingsMatch(self.timing, masters.front()->timing) ? SyncState::Aligned
                                                              : SyncState::TimingDiffers;
}

std::optional<SyncState> alignmentOnCable(const SyncBusDescription& bus, const std::string& device,
                                          const BoardRegisters& board) {
    BusBoard self;
    self.device = device;
    self.genlockMode = board.genlockMode;
    // The size comes from self.timing, so currentTiming has to hold at least kTimingWords words.
    std::memcpy(self.timing, board.currentTiming, sizeof self.timing);
    // A cable whose folder is missing has nobody on it.
    std::string error;
    // The error text is dropped here. With no members, a slave gets NoMaster and a master gets
    // Aligned.
    const std::vector<BusMember> members =
        readBus(bus.path, error).value_or(std::vector<BusMember>{});
    return syncStateOnBus(members, bus.member, self, busNowMs());
}

// nowMs has to come from the clock busNowMs reads, since readers subtract it from theirs. Ranges
// are not checked here: an interval outside the bounds, or more than kMaxBoards boards, gives text
// that readMemberText marks as damaged.
std::string busMemberText(const std::string& member, uint32_t intervalMs, int64_t nowMs,
                          const std::vector<BusBoard>& boards) {
    Json list = Json::array();
    for (const BusBoard& board : boards)
        list.push_back(Json{{"device", board.device},
                            {"genlockMode", board.genlockMode},
                            {"timing", board.timing}});
    const Json json{{"format", kFormat},
                    {"member", member},
                    {"beatAtMs", nowMs},
                    {"intervalMs", intervalMs},
                    {"boards", list}};
    return json.dump() + "\n";
}

} // namespace kt::sim
