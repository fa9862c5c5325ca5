/*
 * Tracks which window station the process is on and which desktop each of its threads is on, and
 * moves them by handle. A port call locks the mutex, builds a Call that fixes the machine and a
 * copy of its switches, does its work and returns through Call::done, which writes the trace line.
 * The starting places are made on first use by process() and threadPlace(), which first drop all
 * places if the home or the process id has changed. In-use checks compare handles, not names, so
 * two handles to one station count as different.
 */
#include "platform/sim/ports/session_port.h"

#include "platform/sim/machine/current_machine.h"
#include "platform/sim/ports/handle_table.h"
#include "seam/guarded.h"

#include <map>
#include <mutex>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace kt::sim {
namespace {

using platform::guarded;
using Json = nlohmann::ordered_json;

// A station or desktop handle. The ones the system hands out for the
// process's or thread's own place (`owned` false) are never closed.
struct StationEntry {
    std::string name;
    bool owned;
};

struct DesktopEntry {
    std::string station;
    std::string name;
    bool owned;

    std::string fullName() const { return station + "\\" + name; }
};

// Both tables count from 1, so only the tag tells their tokens apart: a desktop handle passed to a
// station call is not found.
constexpr uint8_t kStationTag = 0x5A;
constexpr uint8_t kDesktopTag = 0xDE;

// Case is ignored, so "winsta0" matches "WinSta0". `b` must not be null.
bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

class SimSessionPort final : public platform::SessionPort {
public:
    platform::WindowStation processWindowStation() noexcept override {
        return guarded(platform::WindowStation{}, [&]() -> platform::WindowStation {
            std::lock_guard lock(mutex_);
            // Built under the lock, so that one call's state change and trace line are not
            // interleaved with another thread's.
            Call call("processWindowStation");
            // Tested before process(), so a call failed by this switch does not set up the
            // starting station.
            if (call.switches.noWindowStation != 0)
                return call.done(nullptr);
            platform::WindowStation station = process(call).current;
            return call.done(station, "station", [&] { return stationName(station); });
        });
    }

    platform::Desktop threadDesktop() noexcept override {
        return guarded(platform::Desktop{}, [&]() -> platform::Desktop {
            std::lock_guard lock(mutex_);
            Call call("threadDesktop");
            if (call.switches.noThreadDesktop != 0)
                return call.done(nullptr);
            platform::Desktop desktop = threadPlace(call).current;
            return call.done(desktop, "desktop", [&] { return desktopName(desktop); });
        });
    }

    platform::WindowStation openWindowStation(const char* name, bool, uint32_t) noexcept override {
        return guarded(platform::WindowStation{}, [&]() -> platform::WindowStation {
            std::lock_guard lock(mutex_);
            Call call("openWindowStation");
            const std::string wanted = name != nullptr ? name : "";
            Process& me = process(call);
            // Just two names can be opened: the interactive station and the one the process
            // started on.
            const bool known = sameName(wanted, platform::session::kInteractiveStation) ||
                               sameName(wanted, stationName(me.first).c_str());
            // Denial wins over `known`: with the switch set, the interactive station is refused
            // even to a process that started on it.
            const bool denied = call.switches.interactiveStationDenied != 0 &&
                                sameName(wanted, platform::session::kInteractiveStation);
            platform::WindowStation station = nullptr;
            // Each success adds a new handle, to be closed on its own, and does not move the
            // process.
            if (known && !denied)
                station = stations_.add(std::make_shared<StationEntry>(StationEntry{wanted, true}));
            return call.done(station, "station", [&] { return wanted; });
        });
    }

    bool setProcessWindowStation(platform::WindowStation station) noexcept override {
        return guarded(false, [&]() -> bool {
            std::lock_guard lock(mutex_);
            Call call("setProcessWindowStation");
            Process& me = process(call);
            // The switch spares the first handle, so a process can still return to where it
            // started. A newly opened handle to that same station is refused.
            const bool refused = call.switches.enterStationRefused != 0 && station != me.first;
            const bool ok = stations_.find(station) != nullptr && !refused;
            if (ok)
                me.current = station;
            return call.done(ok, "station", [&] { return stationName(station); });
        });
    }

    bool closeWindowStation(platform::WindowStation station) noexcept override {
        return guarded(false, [&]() -> bool {
            std::lock_guard lock(mutex_);
            Call call("closeWindowStation");
            const std::shared_ptr<StationEntry> entry = stations_.find(station);
            // Read before the removal below, after which the handle no longer resolves and the
            // trace would lose the name. The removal stands last in the condition so that it
            // happens only once the other checks have passed.
            const std::string name = stationName(station);
            // The system refuses to close the process's current station.
            const bool ok = entry && entry->owned && station != process(call).current &&
                            stations_.remove(station) != nullptr;
            return call.done(ok, "station", [&] { return name; });
        });
    }

    platform::Desktop openInputDesktop(uint32_t, bool, uint32_t) noexcept override {
        return guarded(platform::Desktop{}, [&]() -> platform::Desktop {
            std::lock_guard lock(mutex_);
            Call call("openInputDesktop");
            // The input desktop belongs to the interactive station: a process on
            // any other station cannot reach it.
            const std::string station = stationName(process(call).current);
            const std::string& name = call.machine->machine().session.inputDesktop;
            platform::Desktop desktop = nullptr;
            if (call.switches.noInputDesktop == 0 &&
                sameName(station, platform::session::kInteractiveStation))
                desktop = desktops_.add(std::make_shared<DesktopEntry>(
                    DesktopEntry{platform::session::kInteractiveStation, name, true}));
            // Traces the desktop asked for, not the handle, so a refused call still shows its
            // target.
            return call.done(desktop, "desktop", [&] {
                return std::string(platform::session::kInteractiveStation) + "\\" + name;
            });
        });
    }

    bool setThreadDesktop(platform::Desktop desktop) noexcept override {
        return guarded(false, [&]() -> bool {
            std::lock_guard lock(mutex_);
            Call call("setThreadDesktop");
            // Moves the calling thread alone; other threads keep their own places.
            Place& mine = threadPlace(call);
            const bool refused = call.switches.enterDesktopRefused != 0 && desktop != mine.first;
            const bool ok = desktops_.find(desktop) != nullptr && !refused;
            if (ok)
                mine.current = desktop;
            return call.done(ok, "desktop", [&] { return desktopName(desktop); });
        });
    }

    bool closeDesktop(platform::Desktop desktop) noexcept override {
        return guarded(false, [&]() -> bool {
            std::lock_guard lock(mutex_);
            Call call("closeDesktop");
            const std::shared_ptr<DesktopEntry> entry = desktops_.find(desktop);
            const std::string name = desktopName(desktop);
            // The system refuses to close a desktop that a thread is on.
            bool inUse = false;
            // Looks at all recorded threads, the caller's included. A second handle to the same
            // desktop does not count as in use and can be closed.
            for (const auto& [id, place] : threads_)
                inUse = inUse || place.current == desktop;
            const bool ok = entry && entry->owned && !inUse && desktops_.remove(desktop) != nullptr;
            return call.done(ok, "desktop", [&] { return name; });
        });
    }

    SessionPlace place() {
        std::lock_guard lock(mutex_);
        // The empty name marks a call that is not to be traced. Nothing is guarded here, so a
        // failure reaches the caller as an exception.
        Call call("");
        return {stationName(process(call).current), desktopName(threadPlace(call).current)};
    }

private:
    // One call: the machine it acts on, its switches, and its trace line.
    struct Call {
        explicit Call(const char* name)
            : op(name), machine(currentMachine()), switches(machine->switches()) {}

        // The call is made: the trace line, built only when the trace is on,
        // must not turn it into a failure. (A JSON object's destructor
        // allocates, so none is built with the trace off.)
        template <typename Result> Result done(Result result) {
            return done(result, nullptr, [] { return std::string(); });
        }

        // `value()` gives the text of `field`, the object the call involved.
        template <typename Result, typename Value>
        Result done(Result result, const char* field, Value&& value) {
            if (*op == '\0' || switches.trace == 0)
                return result;
            // `value()` runs inside the guard too, so failing to build the name cannot change the
            // result.
            guarded([&] {
                Json line{{"op", op}};
                if (field != nullptr)
                    line[field] = value();
                // For handles, "ok" means not null.
                line["ok"] = static_cast<bool>(result);
                machine->traceEvent("session", line);
            });
            return result;
        }

        const char* op;
        // Must stay declared before `switches`, which is initialized from it.
        std::shared_ptr<SimMachine> machine;
        Switches switches;
    };

    // The first handle stays the place to go back to; `current` is where the
    // process or thread is now.
    struct Process {
        platform::WindowStation first = nullptr;
        platform::WindowStation current = nullptr;
    };
    struct Place {
        platform::Desktop first = nullptr;
        platform::Desktop current = nullptr;
    };

    // A process starts afresh on a new machine and after fork(): the place
    // it had belongs to the machine or process it came from.
    void startOver(const std::string& home) {
        // `pid_` starts at 0, which getpid() never returns, so the first call always gets past
        // this test.
        if (home_ == home && pid_ == getpid())
            return;
        home_ = home;
        pid_ = getpid();
        process_ = {};
        threads_.clear();
    }

    // The reference stays good for the rest of the call: a later startOver() in it sees the same
    // home and process id and returns at once.
    Process& process(const Call& call) {
        startOver(call.machine->home());
        if (process_.first == nullptr) {
            // Marked not owned, so closeWindowStation refuses it and `first` stays a valid way
            // back.
            process_.first = stations_.add(std::make_shared<StationEntry>(
                StationEntry{call.machine->machine().session.windowStation, false}));
            process_.current = process_.first;
        }
        return process_;
    }

    Place& threadPlace(const Call& call) {
        const SessionDescription& session = call.machine->machine().session;
        startOver(call.machine->home());
        // A thread seen for the first time gets an empty Place here, and the null `first` marks it
        // as not set up. If adding the desktop fails, `first` stays null and the next call tries
        // again.
        Place& place = threads_[std::this_thread::get_id()];
        if (place.first == nullptr) {
            // Uses the station from the machine's description, not the process's current one: a
            // thread first seen after the process has moved still starts at the described place.
            place.first = desktops_.add(std::make_shared<DesktopEntry>(
                DesktopEntry{session.windowStation, session.desktop, false}));
            place.current = place.first;
        }
        return place;
    }

    std::string stationName(platform::WindowStation station) const {
        // An unknown handle gives an empty name, not an error.
        const std::shared_ptr<StationEntry> entry = stations_.find(station);
        return entry ? entry->name : "";
    }

    std::string desktopName(platform::Desktop desktop) const {
        const std::shared_ptr<DesktopEntry> entry = desktops_.find(desktop);
        return entry ? entry->fullName() : "";
    }

    HandleTable<StationEntry> stations_{kStationTag};
    HandleTable<DesktopEntry> desktops_{kDesktopTag};
    // Guards the places; every public call holds it for its whole run.
    std::recursive_mutex mutex_;
    std::string home_;
    pid_t pid_ = 0;
    Process process_;
    std::map<std::thread::id, Place> threads_;
};

// Returns the concrete type because currentSessionPlace() needs place(), which overrides nothing.
// Both public functions share this instance and so see the same places.
SimSessionPort& port() {
    static SimSessionPort instance;
    return instance;
}

} // namespace

platform::SessionPort& simSessionPort() {
    return port();
}

SessionPlace currentSessionPlace() {
    return port().place();
}

} // namespace kt::sim
