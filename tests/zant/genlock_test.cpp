// A change of genlock mode: the escape, the move to the interactive desktop,
// the cleanup program's run and the way back, read from the sim's trace; each
// path on which the program cannot run; and folder paths that a command
// interpreter would have read as commands.
#include "zant_test_support.h"

#include "platform/sim/ports/session_port.h"
#include "seam/escape_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::TraceRecord;

namespace fs = std::filesystem;

// Changes the genlock mode against a simulated machine and compares the recorded calls, as short
// strings, with the full expected sequence. A successful change sends one escape, notes the
// process's window station and the thread's desktop, enters the input desktop, runs the cleanup
// program and undoes the move. The fixture first puts the process on a service station, so both
// directions of the move show in the trace. The call lists are built from shared pieces, and a
// case that stops early names just the calls up to the failure and the undoing of what had
// succeeded. The last tests place the simulated home under hostile or long folder names to check
// how the path reaches the program.
constexpr char kOwnStation[] = "Service-0x0-3e7$";
// Desktops are written as station, backslash, desktop, so this value has to begin with kOwnStation
// for the two to describe one place.
constexpr char kOwnDesktop[] = "Service-0x0-3e7$\\Default";
constexpr char kInputDesktop[] = "WinSta0\\Default";
// Written with forward slashes because it is joined to the home's path on the host's file system.
// The path the library hands over has backslashes from this point on, which the first test checks
// separately.
constexpr char kTail[] = "/Brenmoor/Corvalt/ktControl/Server/Tarnwick.exe";

// One call as the trace shows it: "escape 0x8000000B", "session
// openWindowStation WinSta0", "shell runProgram"; a failed call ends in " !".
std::string describe(const TraceRecord& r) {
    // The text is compared as a whole, so an added, dropped or reordered call fails a test, and so
    // does a call that names the wrong station or desktop.
    std::string text = r.kind + " ";
    // Numbers come out in decimal, the same way kSetMode is built. An escape returns here before
    // the success flag is looked at, so a refused escape reads the same as an accepted one; the
    // tests tell them apart by the result code.
    if (r.kind == "escape")
        return text + (r.sub ? std::to_string(*r.sub) : std::to_string(r.code));
    text += r.op;
    if (!r.station.empty())
        text += " " + r.station;
    if (!r.desktop.empty())
        text += " " + r.desktop;
    return r.ok ? text : text + " !";
}

// The process and thread start off the interactive station, so every move is
// visible.
void startOffTheInteractiveStation(SimHome& home) {
    // The machine is fetched, changed and handed back whole, so every other setting of the home
    // stays as it was.
    kt::sim::Machine machine = home.machine();
    machine.session.windowStation = kOwnStation;
    home.setMachine(machine);
}

class Genlock : public testing::Test {
protected:
    // home_ is a member and therefore already built when this body runs. Each test opens its
    // context afterwards, so the library meets the process already on the service station.
    Genlock() { startOffTheInteractiveStation(home_); }

    std::vector<std::string> calls() const {
        std::vector<std::string> described;
        for (const TraceRecord& record : home_.trace())
            described.push_back(describe(record));
        return described;
    }

    // The pointer leads into a static vector that the next call refills, so use the result before
    // calling again. It is null when the trace holds no runProgram, which a caller must check
    // first.
    const TraceRecord* programRun() const {
        static std::vector<TraceRecord> records;
        records = home_.trace();
        for (const TraceRecord& record : records)
            if (record.op == "runProgram")
                return &record;
        return nullptr;
    }

    // Reads the mode from the simulated driver rather than through the library, so a library that
    // merely remembered the value would not pass. An empty field makes at(0) throw and fails the
    // test.
    uint32_t modeInDriver() const { return home_.driverField("genlockMode").at(0); }

    // Asks the simulator where the process and thread are now, which the trace alone does not
    // prove: the calls could be in the right order and still carry the wrong handle.
    void expectPlaceUnchanged() const {
        const kt::sim::SessionPlace place = kt::sim::currentSessionPlace();
        EXPECT_EQ(place.windowStation, kOwnStation);
        EXPECT_EQ(place.desktop, kOwnDesktop);
    }

    SimHome home_{"720q"};
};

const std::string kSetMode =
    "escape " + std::to_string(wireValue(BoardSubfunction::SetGenlockMode));
// The place to return to has to be read before anything is changed, so these two calls come ahead
// of kEnter.
const std::vector<std::string> kRemember = {"session processWindowStation Service-0x0-3e7$",
                                            "session threadDesktop Service-0x0-3e7$\\Default"};
// The station is entered before the desktop is opened, because openInputDesktop works within the
// process's current window station.
const std::vector<std::string> kEnter = {
    "session openWindowStation WinSta0", "session setProcessWindowStation WinSta0",
    "session openInputDesktop WinSta0\\Default", "session setThreadDesktop WinSta0\\Default"};
// Each handle is closed after the process or thread has left it: Windows refuses to close a window
// station or a desktop that is still in use by the caller.
const std::vector<std::string> kRestore = {
    "session setProcessWindowStation Service-0x0-3e7$", "session closeWindowStation WinSta0",
    "session setThreadDesktop Service-0x0-3e7$\\Default", "session closeDesktop WinSta0\\Default"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(Genlock, RunsTheCleanupProgramOnTheInputDesktopThenGoesBack) {
    ScopedContext context;
    // Tracing starts after the context is open, so calls made while opening it do not appear in
    // the expected list.
    home_.setTrace(true);
    ASSERT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_SLAVE_EXTERNAL), ZANT_NO_ERROR);

    EXPECT_EQ(
        calls(),
        joined(
            {{kSetMode}, kRemember, kEnter, {"shell folderPath", "shell runProgram"}, kRestore}));
    const TraceRecord* run = programRun();
    ASSERT_NE(run, nullptr);
    // The file is the one found on the host, with forward slashes; the path below is the text the
    // library built, where the folder is followed by backslashes.
    EXPECT_EQ(run->file, home_.path() + "/Program Files" + kTail);
    EXPECT_EQ(run->path,
              home_.path() + "/Program Files\\Brenmoor\\Corvalt\\ktControl\\Server\\Tarnwick.exe");
    EXPECT_EQ(run->exitCode, 0);
    EXPECT_EQ(modeInDriver(), uint32_t(ZANT_GENLOCK_SLAVE_EXTERNAL));
    uint32_t mode = 0;
    // This call comes after the trace has been compared, so whatever it sends cannot disturb the
    // expected list.
    EXPECT_EQ(zantGetGenlockMode(context.get(), &mode), ZANT_NO_ERROR);
    EXPECT_EQ(mode, uint32_t(ZANT_GENLOCK_SLAVE_EXTERNAL));
    expectPlaceUnchanged();
}

TEST_F(Genlock, AFailedEscapeRunsNothing) {
    ScopedContext context;
    // The fault names the board escape and one subfunction, so other board calls still work. The
    // result differs from that of a program that could not run, which lets a caller know the mode
    // was not set.
    home_.setFault("escape=0x6000060:0x8000000B:fail");
    home_.setTrace(true);
    EXPECT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_SLAVE), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(calls(), std::vector<std::string>{kSetMode});
}

// Every way the program can fail to run: what was called, and that the mode
// stays set and the caller is back where it was.
struct NotRunCase {
    const char* fault;
    std::vector<std::string> after; // the calls after the escape
};

// Takes the starting place and the helpers from Genlock and adds the parameter, so each case
// begins on the service station with a fresh home.
class GenlockNotRun : public Genlock, public testing::WithParamInterface<NotRunCase> {};

TEST_P(GenlockNotRun, ReturnsThreeWithTheCallerWhereItWas) {
    ScopedContext context;
    home_.setFault(GetParam().fault);
    home_.setTrace(true);
    // The result reports the program, not the mode: the escape had already succeeded, and the
    // driver keeps the new mode.
    EXPECT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_SLAVE), ZANT_DEVICE_NOT_FOUND);
    EXPECT_EQ(calls(), joined({{kSetMode}, GetParam().after}));
    EXPECT_EQ(modeInDriver(), uint32_t(ZANT_GENLOCK_SLAVE));
    expectPlaceUnchanged();
}

// The desktop is still asked for after the station query has failed. Nothing has been opened by
// then, so there is nothing to undo.
const std::vector<std::string> kRememberNoStation = {
    "session processWindowStation !", "session threadDesktop Service-0x0-3e7$\\Default"};
const std::vector<std::string> kRememberNoDesktop = {
    "session processWindowStation Service-0x0-3e7$", "session threadDesktop !"};

// The cases follow the sequence step by step, and each undoes just what had succeeded. A refused
// setProcessWindowStation needs a close but no move back; a refused setThreadDesktop moves the
// station back and closes both handles, without setting the thread's desktop again.
INSTANTIATE_TEST_SUITE_P(
    EachStep, GenlockNotRun,
    testing::Values(
        NotRunCase{"session=no-station", kRememberNoStation},
        NotRunCase{"session=no-desktop", kRememberNoDesktop},
        NotRunCase{"session=winsta0-denied",
                   joined({kRemember, {"session openWindowStation WinSta0 !"}})},
        NotRunCase{"session=enter-station-refused",
                   joined({kRemember,
                           {"session openWindowStation WinSta0",
                            "session setProcessWindowStation WinSta0 !",
                            "session closeWindowStation WinSta0"}})},
        NotRunCase{
            "session=no-input-desktop",
            joined({kRemember,
                    {"session openWindowStation WinSta0", "session setProcessWindowStation WinSta0",
                     "session openInputDesktop WinSta0\\Default !",
                     "session setProcessWindowStation Service-0x0-3e7$",
                     "session closeWindowStation WinSta0"}})},
        NotRunCase{
            "session=enter-desktop-refused",
            joined({kRemember,
                    {"session openWindowStation WinSta0", "session setProcessWindowStation WinSta0",
                     "session openInputDesktop WinSta0\\Default",
                     "session setThreadDesktop WinSta0\\Default !",
                     "session setProcessWindowStation Service-0x0-3e7$",
                     "session closeWindowStation WinSta0",
                     "session closeDesktop WinSta0\\Default"}})},
        NotRunCase{"shell=no-program-files",
                   joined({kRemember, kEnter, {"shell folderPath !"}, kRestore})},
        NotRunCase{
            "shell=no-cleanup-program",
            joined({kRemember, kEnter, {"shell folderPath", "shell runProgram !"}, kRestore})}));

TEST_F(Genlock, AProgramThatIsNotThereIsNotRun) {
    // Removes the real file instead of setting a fault, and expects the same calls as the
    // shell=no-cleanup-program case.
    fs::remove(home_.path() + "/Program Files" + kTail);
    ScopedContext context;
    home_.setTrace(true);
    EXPECT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_MASTER), ZANT_DEVICE_NOT_FOUND);
    EXPECT_EQ(
        calls(),
        joined(
            {{kSetMode}, kRemember, kEnter, {"shell folderPath", "shell runProgram !"}, kRestore}));
    expectPlaceUnchanged();
}

TEST_F(Genlock, AMissingProgramFilesFolderRunsNothing) {
    // With the folder gone the lookup itself fails, so runProgram is not reached, yet the desktop
    // is still left in the full order.
    fs::remove_all(home_.path() + "/Program Files");
    ScopedContext context;
    home_.setTrace(true);
    EXPECT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_MASTER), ZANT_DEVICE_NOT_FOUND);
    EXPECT_EQ(calls(), joined({{kSetMode}, kRemember, kEnter, {"shell folderPath !"}, kRestore}));
}

// A home made inside `parent`, which the test names; the environment's
// temporary directory is put back at once.
class HomeIn {
public:
    explicit HomeIn(const std::string& parent) {
        const char* previous = std::getenv("TMPDIR");
        // The value is copied because setenv may overwrite or free the text that getenv pointed
        // to. An unset variable is kept apart from an empty one so that it can be unset again.
        saved_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TMPDIR", parent.c_str(), 1);
        // Built here rather than as a plain member, since the home picks its folder from TMPDIR
        // and that must be set first.
        home_.emplace("720q");
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        startOffTheInteractiveStation(*home_);
    }
    SimHome& operator*() { return *home_; }
    SimHome* operator->() { return &*home_; }

private:
    std::optional<std::string> saved_;
    std::optional<SimHome> home_;
};

class ScratchDirectory {
public:
    ScratchDirectory() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "kt-genlock-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no scratch directory");
        path_ = pattern;
    }
    ~ScratchDirectory() {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Each of these would start another command if a command interpreter read
// the path; started directly, the path names exactly the program.
TEST(GenlockPath, ShellMetacharactersStartExactlyTheProgram) {
    ScratchDirectory scratch;
    // Covers a space, semicolon, ampersand, command substitution, backquotes and both kinds of
    // quote. Each touch would leave a file with a name of its own, so a stray one shows which
    // construct was read as a command.
    const fs::path odd =
        scratch.path() / "a b; touch semi & touch amp $(touch subst) `touch tick` 'q' \"dq\"";
    fs::create_directories(odd);
    const fs::path previousDirectory = fs::current_path();
    fs::current_path(scratch.path()); // where stray commands would leave their files
    {
        // The inner block ends the context and then the home before the working directory goes
        // back and the scratch folder is removed.
        HomeIn home(odd.string());
        home->setTrace(true);
        ScopedContext context;
        EXPECT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_MASTER), ZANT_NO_ERROR);
        std::vector<TraceRecord> runs;
        for (const TraceRecord& record : home->trace())
            if (record.op == "runProgram")
                runs.push_back(record);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0].ok);
        EXPECT_EQ(runs[0].file, home->path() + "/Program Files" + kTail);
        EXPECT_EQ(runs[0].exitCode, 0);
    }
    fs::current_path(previousDirectory);
    for (const char* stray : {"semi", "amp", "subst", "tick"})
        EXPECT_FALSE(fs::exists(scratch.path() / stray)) << stray;
    EXPECT_TRUE(fs::exists(odd));
}

// The command line is the path in quotes and holds 260 characters with its
// terminator: a folder of 210 characters just fits, one of 211 does not.
class GenlockPathLength : public testing::TestWithParam<std::pair<size_t, int32_t>> {};

TEST_P(GenlockPathLength, TheCommandLineMustFit) {
    const auto [folderLength, result] = GetParam();
    ScratchDirectory scratch;
    // <parent>/<pad>/ktsim-test-XXXXXX/Program Files
    const size_t fixed = scratch.path().string().size() + 1 + 1 + 17 + 14;
    // Keeps the unsigned subtraction below from wrapping when the temporary directory's own path
    // is already too long.
    ASSERT_LT(fixed, folderLength);
    const fs::path parent = scratch.path() / std::string(folderLength - fixed, 'p');
    fs::create_directories(parent);
    HomeIn home(parent.string());
    // Checks the assumed form of the home's name; if it changed, the boundary would shift and the
    // two cases would test the wrong lengths.
    ASSERT_EQ(home->path().size() + 14, folderLength);
    home->setTrace(true);
    ScopedContext context;
    EXPECT_EQ(zantSetGenlockMode(context.get(), ZANT_GENLOCK_MASTER), result);
    bool ran = false;
    // A runProgram that was tried and refused also leaves a record, so the success flag has to
    // count as well.
    for (const TraceRecord& record : home->trace())
        ran = ran || (record.op == "runProgram" && record.ok);
    EXPECT_EQ(ran, result == ZANT_NO_ERROR);
    const kt::sim::SessionPlace place = kt::sim::currentSessionPlace();
    EXPECT_EQ(place.windowStation, kOwnStation);
}

// The program's part after the folder has 47 characters. 210 + 47 + 2 quotes + 1 terminator is
// exactly 260; a folder of 211 makes 261.
INSTANTIATE_TEST_SUITE_P(Boundary, GenlockPathLength,
                         testing::Values(std::pair<size_t, int32_t>{210, ZANT_NO_ERROR},
                                         std::pair<size_t, int32_t>{211, ZANT_DEVICE_NOT_FOUND}));

} // namespace
