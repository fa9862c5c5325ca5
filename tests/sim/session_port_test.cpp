// The simulated session: where a process and its threads start, what the
// system allows and refuses, the session faults, and the trace of every call.
#include "sim_home.h"

#include "platform/sim/ports/session_port.h"

#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

using kt::test::SimHome;
namespace session = kt::platform::session;

// Puts the process on a service station before the test body runs, so WinSta0 is reached only
// through explicit port calls. SessionFault derives from this class and makes the same moves under
// a fault.
class Session : public testing::Test {
protected:
    // Reads the machine, changes one field and writes it back, so the rest of the home's
    // description stays as it was. home_ is already built here, although it is declared last,
    // because members are initialised before the constructor body.
    Session() {
        kt::sim::Machine machine = home_.machine();
        machine.session.windowStation = "Service-0x0-3e7$";
        home_.setMachine(machine);
    }

    kt::platform::SessionPort& port() { return *kt::platform::ports().session; }

    // May return null: the fault tests rely on that, and a test that needs the station has to
    // assert it. The caller closes the handle, which works only once the process has left that
    // station.
    kt::platform::WindowStation openInteractive() {
        return port().openWindowStation(session::kInteractiveStation, false,
                                        session::kMaximumAllowed);
    }

    SimHome home_{"720q"};
};

TEST_F(Session, AProcessStartsWhereTheMachineSays) {
    const kt::sim::SessionPlace place = kt::sim::currentSessionPlace();
    EXPECT_EQ(place.windowStation, "Service-0x0-3e7$");
    EXPECT_EQ(place.desktop, "Service-0x0-3e7$\\Default");
    EXPECT_NE(port().processWindowStation(), nullptr);
    // Asking twice gives the same handle, so a test can keep it as the way back.
    EXPECT_EQ(port().processWindowStation(), port().processWindowStation());
}

TEST_F(Session, TheInputDesktopIsReachableOnlyFromTheInteractiveStation) {
    // Fails only because of where the process is: the same call with the same arguments succeeds
    // below, once the station has changed.
    EXPECT_EQ(port().openInputDesktop(0, false, session::kMaximumAllowed), nullptr);
    const kt::platform::WindowStation own = port().processWindowStation();
    const kt::platform::WindowStation interactive = openInteractive();
    ASSERT_NE(interactive, nullptr);
    ASSERT_TRUE(port().setProcessWindowStation(interactive));
    const kt::platform::Desktop input = port().openInputDesktop(0, false, session::kMaximumAllowed);
    ASSERT_NE(input, nullptr);
    // Moving the process to another station has not moved the thread, so this is still the service
    // desktop. It must be read before setThreadDesktop to have a desktop to return to.
    const kt::platform::Desktop ownDesktop = port().threadDesktop();
    ASSERT_TRUE(port().setThreadDesktop(input));
    EXPECT_EQ(kt::sim::currentSessionPlace().desktop, "WinSta0\\Default");

    // Still in use: the system refuses to close them.
    EXPECT_FALSE(port().closeWindowStation(interactive));
    EXPECT_FALSE(port().closeDesktop(input));
    // Station and desktop are released separately. Once the process is back on its own station the
    // interactive one closes, even though the thread is still on the input desktop.
    ASSERT_TRUE(port().setProcessWindowStation(own));
    EXPECT_TRUE(port().closeWindowStation(interactive));
    ASSERT_TRUE(port().setThreadDesktop(ownDesktop));
    EXPECT_TRUE(port().closeDesktop(input));
    EXPECT_FALSE(port().closeDesktop(input)); // a closed handle is gone
    // The process's own place belongs to the system.
    EXPECT_FALSE(port().closeWindowStation(own));
    EXPECT_FALSE(port().closeDesktop(ownDesktop));
}

TEST_F(Session, EachThreadHasADesktopOfItsOwn) {
    const kt::platform::Desktop mine = port().threadDesktop();
    kt::platform::Desktop theirs = nullptr;
    // The thread writes through a reference, so join() has to finish before theirs is read. It
    // never sets a desktop, yet has one from the start.
    std::thread([&] { theirs = port().threadDesktop(); }).join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
}

// Each fault breaks one call and leaves the way back open.
struct FaultCase {
    // failingOp must be spelled as the trace spells the call, and must be a key of callFailed
    // below, where at() throws on an unknown name.
    const char* fault;
    const char* failingOp;
};

class SessionFault : public Session, public testing::WithParamInterface<FaultCase> {};

// Walks through all six calls without stopping at a failure, so a null handle is passed on to the
// next call. With winsta0-denied, openWindowStation fails first and the calls that depend on it
// fail after it, which is why only the first failed record is compared with the expected one.
TEST_P(SessionFault, BreaksOneCallOnly) {
    home_.setFault(GetParam().fault);
    home_.setTrace(true);
    const kt::platform::WindowStation own = port().processWindowStation();
    const kt::platform::Desktop ownDesktop = port().threadDesktop();
    const kt::platform::WindowStation interactive = openInteractive();
    const bool entered = port().setProcessWindowStation(interactive);
    const kt::platform::Desktop input = port().openInputDesktop(0, false, session::kMaximumAllowed);
    const bool enteredDesktop = port().setThreadDesktop(input);
    // These come after the six calls under test, so a failure here cannot be the first in the
    // trace unless the fault did not work.
    port().setProcessWindowStation(own);
    port().setThreadDesktop(ownDesktop);

    std::vector<std::string> failed;
    for (const kt::test::TraceRecord& record : home_.trace())
        if (record.kind == "session" && !record.ok)
            failed.push_back(record.op);
    // The input desktop cannot be had once the station was refused, and
    // nothing can be entered that was not opened.
    const std::string op = GetParam().failingOp;
    // Must stop the test when nothing failed, because front() on an empty vector is undefined.
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.front(), op);
    // Pairs each call with what its caller saw, so the fault has to show both in the trace and in
    // the returned value.
    const std::map<std::string, bool> callFailed = {
        {"processWindowStation", own == nullptr},      {"threadDesktop", ownDesktop == nullptr},
        {"openWindowStation", interactive == nullptr}, {"setProcessWindowStation", !entered},
        {"openInputDesktop", input == nullptr},        {"setThreadDesktop", !enteredDesktop},
    };
    EXPECT_TRUE(callFailed.at(op));
    // Under no-station there was no handle to go back with, so the return is checked only when one
    // was obtained.
    if (own != nullptr) {
        EXPECT_EQ(kt::sim::currentSessionPlace().windowStation, "Service-0x0-3e7$");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, SessionFault,
    testing::Values(FaultCase{"session=no-station", "processWindowStation"},
                    FaultCase{"session=no-desktop", "threadDesktop"},
                    FaultCase{"session=winsta0-denied", "openWindowStation"},
                    FaultCase{"session=enter-station-refused", "setProcessWindowStation"},
                    FaultCase{"session=no-input-desktop", "openInputDesktop"},
                    FaultCase{"session=enter-desktop-refused", "setThreadDesktop"}));

TEST_F(Session, EveryCallIsTracedInOrder) {
    home_.setTrace(true);
    const kt::platform::WindowStation own = port().processWindowStation();
    const kt::platform::WindowStation interactive = openInteractive();
    port().setProcessWindowStation(interactive);
    port().setProcessWindowStation(own);
    port().closeWindowStation(interactive);

    // Takes every record without filtering by kind, so one extra or missing call fails the
    // comparison. The station is the one the call acts on: for a move, the station entered and not
    // the one left.
    std::vector<std::pair<std::string, std::string>> calls;
    for (const kt::test::TraceRecord& record : home_.trace())
        calls.emplace_back(record.op, record.station);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"processWindowStation", "Service-0x0-3e7$"},
        {"openWindowStation", "WinSta0"},
        {"setProcessWindowStation", "WinSta0"},
        {"setProcessWindowStation", "Service-0x0-3e7$"},
        {"closeWindowStation", "WinSta0"},
    };
    EXPECT_EQ(calls, expected);
}

} // namespace
