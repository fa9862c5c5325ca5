// ktsim bus: the genlock cable between simulated machines. `attach` and
// `detach` put the machine on a cable (machine.json's "syncBus") or take it
// off; `join` keeps the machine's heartbeat on the cable, publishing its
// boards' genlock mode and timing; `show` lists every machine on a cable with
// its role, timing and sync state.
#include "command.h"
#include "machine_view.h"
#include "options.h"
#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/driver/sync_bus.h"
#include "platform/sim/machine/trace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;
namespace sim = kt::sim;

// Handles the four verbs of `ktsim bus`. `runBus` parses the options once and passes them on with
// the verb still at positional index 0, so each handler's argument count includes it. `attach` and
// `detach` only edit the saved machine description; `join` re-reads that description on each beat
// and writes one file per member into the cable's folder. `show` reads the folder back, turns each
// member into JSON, and either prints that JSON or formats its text from it. The handlers return
// exit codes, while the helpers below them pass a `Status` up for `report` to print.
constexpr uint32_t kDefaultIntervalMs = 500;
// Indexed by the genlock mode number, so the order matters: 0 is slave, 1 master, 2 slave
// external.
constexpr std::string_view kRoles[] = {"slave", "master", "slave external"};

// A mode beyond the table is still shown rather than read out of bounds: 3 gives "mode 3".
std::string roleName(uint32_t genlockMode) {
    return genlockMode < std::size(kRoles) ? std::string(kRoles[genlockMode])
                                           : "mode " + std::to_string(genlockMode);
}

// Folder "/wall" and member "left" give "/wall/left.json". `beat` writes this path and
// `leaveCable` removes it, so both must build it here.
std::string memberPath(const sim::SyncBusDescription& bus) {
    return bus.path + "/" + bus.member + ".json";
}

// --- attach and detach ------------------------------------------------------------

int runAttach(const Command& command, const Options& options) {
    // Three, because the verb itself is the first positional argument.
    if (options.positional.size() != 3)
        return usageError(command, "attach takes the cable's folder and this machine's name on it");
    sim::SyncBusDescription bus{options.positional[1], options.positional[2]};
    // The empty test must come first, since `front()` on an empty string is undefined. A relative
    // path would depend on the working directory of whichever process later opens it.
    if (bus.path.empty() || bus.path.front() != '/')
        return usageError(command,
                          "the cable's folder must be an absolute path, not '" + bus.path + "'");
    // The name becomes a file name in the shared folder, so it is checked before anything on disk
    // is touched.
    if (!sim::validBusMember(bus.member))
        return usageError(command, "'" + bus.member +
                                       "' is no member name (letters, digits, '.', '_' and "
                                       "'-', not starting with '.')");
    // Made before the machine is changed: if the folder cannot be created, the saved description
    // still holds its former cable setting.
    if (const sim::Status made = sim::makeDirectories(bus.path); !made.ok())
        return report(made);
    sim::Machine machine;
    if (const sim::Status read = admin::readMachine(machine); !read.ok())
        return report(read);
    // Only this field changes; the rest of the description is written back as it was read. An
    // earlier cable setting is replaced.
    machine.syncBus = bus;
    return report(admin::writeMachine(machine));
}

// Clears the setting but leaves the cable's folder alone. A `join` still running finds no cable at
// its next beat, removes the member file it last wrote and ends with a failure.
int runDetach(const Command& command, const Options& options) {
    if (options.positional.size() != 1)
        return usageError(command, "detach takes no arguments");
    sim::Machine machine;
    if (const sim::Status read = admin::readMachine(machine); !read.ok())
        return report(read);
    machine.syncBus.reset();
    return report(admin::writeMachine(machine));
}

// --- join -----------------------------------------------------------------------------

std::atomic<bool> stopRequested{false};

// Runs in signal context, where few calls are allowed, so it only sets the flag; `runJoin` does
// the unlinking and reporting.
extern "C" void requestStop(int) {
    stopRequested.store(true);
}

// Replaces the default action, which would end the process before `leaveCable` could run.
void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The machine's boards as the cable carries them, read without writing.
sim::Status readBoards(sim::Machine& machine, std::vector<sim::BusBoard>& boards) {
    admin::MachineSnapshot snapshot;
    if (const sim::Status read = admin::readMachineSnapshot(snapshot); !read.ok())
        return read;
    // Handed back along with the boards so that `beat` takes the cable's name and the board data
    // from the same snapshot.
    machine = snapshot.machine;
    boards.clear();
    for (size_t i = 0; i < snapshot.devices.size(); ++i) {
        // The two device lists are matched by index, so adapters of another kind are skipped
        // inside the loop instead of being filtered out first. A machine without boards yields an
        // empty list, and its beat is still published.
        if (machine.devices[i].kind != sim::AdapterKind::Board)
            continue;
        sim::BusBoard board;
        board.device = machine.devices[i].deviceName;
        board.genlockMode = snapshot.devices[i].board.genlockMode;
        // The size comes from the destination, so the snapshot's timing must be at least as large
        // as the one in `BusBoard`.
        std::memcpy(board.timing, snapshot.devices[i].board.currentTiming, sizeof board.timing);
        boards.push_back(board);
    }
    return sim::Status::success();
}

// One beat: the machine as it is now, on the cable it names now.
sim::Status beat(uint32_t intervalMs, std::optional<sim::SyncBusDescription>& onCable) {
    sim::Machine machine;
    std::vector<sim::BusBoard> boards;
    if (const sim::Status read = readBoards(machine, boards); !read.ok())
        return read;
    if (!machine.syncBus)
        return sim::Status::failure("the machine is on no genlock cable (`ktsim bus attach`)");
    // Set before the write, so the caller knows which file to clean up even if the write fails. On
    // the earlier returns it keeps the value from the previous beat.
    onCable = machine.syncBus;
    // Written atomically because other machines may read the folder at any moment and must not see
    // half a file. The interval goes in with the beat, which lets readers judge when it has
    // expired.
    return sim::writeFileAtomically(
        memberPath(*onCable),
        sim::busMemberText(onCable->member, intervalMs, sim::busNowMs(), boards));
}

// The nanoseconds field must stay below one second, hence the split: 1500 ms becomes 1 s and
// 500,000,000 ns.
void sleepMs(uint32_t ms) {
    timespec pause{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr); // a stop signal cuts it short
}

// A clean stop takes the machine off the cable at once; a crash leaves its
// last beat to grow old.
void leaveCable(const std::optional<sim::SyncBusDescription>& onCable) {
    // Empty until a beat has got as far as finding its cable, in which case there is no file to
    // remove.
    if (onCable)
        unlink(memberPath(*onCable).c_str());
}

int runJoin(const Command& command, const Options& options) {
    if (options.positional.size() != 1)
        return usageError(command, "join takes no arguments");
    uint32_t intervalMs = kDefaultIntervalMs;
    if (const auto text = options.value("--interval")) {
        // A nonzero result is the exit code of a failed parse; zero means `intervalMs` has been
        // set.
        if (const int parsed = parseNumberArgument(command, "--interval", *text, intervalMs))
            return parsed;
        if (intervalMs < sim::kMinBeatIntervalMs || intervalMs > sim::kMaxBeatIntervalMs)
            return usageError(command, "--interval takes " +
                                           std::to_string(sim::kMinBeatIntervalMs) + " to " +
                                           std::to_string(sim::kMaxBeatIntervalMs) + " ms");
    }
    std::optional<sim::SyncBusDescription> onCable;
    // Returns without `leaveCable`, so the single beat stays on the cable until it expires.
    // `--interval` still counts here, as it is stored in that beat.
    if (options.has("--once"))
        return report(beat(intervalMs, onCable));
    installStopHandlers();
    // The first beat goes out at once, then one after each pause. A stop during the pause ends the
    // loop before another beat is written.
    while (!stopRequested.load()) {
        if (const sim::Status done = beat(intervalMs, onCable); !done.ok()) {
            // One failed beat ends the join, and the file of the last good beat goes with it
            // instead of lingering as live.
            leaveCable(onCable);
            return report(done);
        }
        sleepMs(intervalMs);
    }
    leaveCable(onCable);
    return kExitOk;
}

// --- show -----------------------------------------------------------------------------

Json boardOnBus(const std::vector<sim::BusMember>& bus, const sim::BusMember& member,
                const sim::BusBoard& board, int64_t nowMs) {
    // Needs the whole bus, since a board's alignment depends on the masters the other members
    // publish. No value means the cable does not decide this board's state; both JSON fields are
    // then null.
    const std::optional<sim::SyncState> state =
        sim::syncStateOnBus(bus, member.member, board, nowMs);
    return Json{{"device", board.device},
                {"role", roleName(board.genlockMode)},
                {"timing", view::timingJson(board.timing)},
                {"state", state ? Json(sim::syncStateName(*state)) : Json(nullptr)},
                {"status", state ? Json(uint32_t(*state)) : Json(nullptr)}};
}

Json memberJson(const std::vector<sim::BusMember>& bus, const sim::BusMember& member,
                int64_t nowMs) {
    Json boards = Json::array();
    for (const sim::BusBoard& board : member.boards)
        boards.push_back(boardOnBus(bus, member, board, nowMs));
    // An empty problem text marks a member file that was read. Otherwise the beat fields hold
    // nothing meaningful and are given as null.
    const bool read = member.problem.empty();
    return Json{{"member", member.member},
                {"live", member.liveAt(nowMs)},
                {"beatAt", read
                               ? Json(sim::utcTimeText(member.beatAtMs / 1000,
                                                       int32_t(member.beatAtMs % 1000) * 1'000'000))
                               : Json(nullptr)},
                {"beatAgeMs", read ? Json(nowMs - member.beatAtMs) : Json(nullptr)},
                {"intervalMs", read ? Json(member.intervalMs) : Json(nullptr)},
                {"problem", read ? Json(nullptr) : Json(member.problem)},
                {"boards", boards}};
}

void printMember(const Json& member) {
    const std::string name = member["member"].get<std::string>();
    // Must come before the lines below: for such a member `beatAgeMs` is null, and reading it as a
    // number would throw.
    if (!member["problem"].is_null()) {
        std::printf("%s: %s (kept as it is, left out)\n", name.c_str(),
                    member["problem"].get<std::string>().c_str());
        return;
    }
    std::printf("%s: %s, last beat %lld ms ago\n", name.c_str(),
                member["live"].get<bool>() ? "live" : "gone (its beat expired)",
                static_cast<long long>(member["beatAgeMs"].get<int64_t>()));
    for (const Json& board : member["boards"]) {
        const Json& timing = board["timing"];
        std::printf("  %s %s, %u x %u at %.3f Hz: %s\n", board["device"].get<std::string>().c_str(),
                    board["role"].get<std::string>().c_str(), timing["hDisplay"].get<uint32_t>(),
                    timing["vDisplay"].get<uint32_t>(), timing["refreshHz"].get<double>(),
                    board["state"].is_null() ? "follows its own reference"
                                             : board["state"].get<std::string>().c_str());
    }
}

int runShow(const Command& command, const Options& options) {
    std::string path;
    // With a folder named, this machine's own description is not read, so any cable can be shown
    // from a machine that is on none.
    if (options.positional.size() == 2) {
        path = options.positional[1];
    } else if (options.positional.size() == 1) {
        sim::Machine machine;
        if (const sim::Status read = admin::readMachine(machine); !read.ok())
            return report(read);
        if (!machine.syncBus)
            return report(sim::Status::failure(
                "the machine is on no genlock cable: name one (`ktsim bus show FOLDER`)"));
        path = machine.syncBus->path;
    } else {
        return usageError(command, "show takes at most the cable's folder");
    }
    std::string error;
    const std::optional<std::vector<sim::BusMember>> bus = sim::readBus(path, error);
    // Only a failure to read the cable as a whole ends the command; a single damaged member
    // arrives in the list with its problem text.
    if (!bus)
        return report(sim::Status::failure("cannot read the genlock cable " + error));
    // Taken once, so that ages, liveness and sync states in one listing all refer to the same
    // moment.
    const int64_t now = sim::busNowMs();
    Json members = Json::array();
    for (const sim::BusMember& member : *bus)
        members.push_back(memberJson(*bus, member, now));
    if (options.json()) {
        printJson(Json{{"bus", path}, {"members", members}});
        return kExitOk;
    }
    std::printf("genlock cable %s: %zu machine%s\n", path.c_str(), bus->size(),
                bus->size() == 1 ? "" : "s");
    for (const Json& member : members)
        printMember(member);
    return kExitOk;
}

int runBus(const Command& command, Args args) {
    static constexpr OptionSpec kSpecs[] = {{"--interval", "MS"}, {"--once", ""}};
    Options options;
    if (const int parsed = parseOptions(command, args, kSpecs, options))
        return parsed;
    if (options.positional.empty())
        return usageError(command, "which bus command: attach, detach, join or show?");
    const std::string& verb = options.positional[0];
    if (verb == "attach")
        return runAttach(command, options);
    if (verb == "detach")
        return runDetach(command, options);
    if (verb == "join")
        return runJoin(command, options);
    if (verb == "show")
        return runShow(command, options);
    return usageError(command, "unknown bus command '" + verb + "'");
}

} // namespace

// Outside the unnamed namespace because the declaration in command.h gives it external linkage.
// The fields follow the order of `Command`, and the default interval in the help text must be kept
// equal to `kDefaultIntervalMs`.
const Command kBusCommand{
    "bus", "attach FOLDER NAME | detach | join [--interval MS] [--once] | show [FOLDER] [--json]",
    "the genlock cable between simulated machines",
    "The machines of a simulated wall share a genlock cable: a folder they all\n"
    "name, where each machine on it publishes its boards (genlock mode and\n"
    "timing) as NAME.json, with a heartbeat. A board on a cable answers its\n"
    "vertical sync alignment from the cable when asked: a slave is aligned\n"
    "(status 0) with exactly one live master of the same timing (equal totals,\n"
    "pixel clocks within 0.1 %); otherwise 1 \"no master\", 2 \"more than one\n"
    "master\" or 3 \"timing differs\". A master is aligned when it is the only\n"
    "master. A board in slave external mode keeps its driver's own status.\n"
    "\n"
    "  attach FOLDER NAME  put this machine on the cable FOLDER as NAME\n"
    "  detach              take it off the cable\n"
    "  join                publish this machine on its cable every --interval\n"
    "                      (default 500 ms) until stopped (SIGTERM or Ctrl-C,\n"
    "                      which takes it off the cable); a machine whose beat\n"
    "                      is three intervals old counts as gone. --once\n"
    "                      publishes one beat and returns.\n"
    "  show [FOLDER]       every machine on the cable (this machine's, by\n"
    "                      default) with its role, timing and sync state; a\n"
    "                      damaged file is reported and left as it is",
    runBus};

} // namespace ktsim
