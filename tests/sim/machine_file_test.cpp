// machine.json and the home: first use, where the home is, a machine.json
// that cannot be used, state files that are not ours, and handles that do not
// (or no longer) name anything.
#include "child_process.h"
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/base/home.h"
#include "platform/sim/driver/driver_state.h"

#include "platform/sim/description/machine.h"
#include "seam/escape_codes.h"
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::QuerySubfunction;
using kt::platform::escape::wireValue;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;

namespace fs = std::filesystem;
namespace reg = kt::platform::reg;

kt::platform::DisplayPort& display() {
    return *kt::platform::ports().display;
}
kt::platform::RegistryPort& registry() {
    return *kt::platform::ports().registry;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct ChildReport {
    std::string err;
    bool enumerated = true;
};

// Looks at the machine three times in a fresh process, with standard error
// going to a file: what it printed and whether any device showed up.
ChildReport lookFromAnotherProcess(const SimHome& home) {
    const std::string errFile =
        home.path() + "/../" + fs::path(home.path()).filename().string() + ".stderr";
    const kt::test::ChildExit end = kt::test::runInChild([&] {
        FILE* err = freopen(errFile.c_str(), "w", stderr);
        kt::platform::DisplayDevice device{};
        bool any = false;
        for (int look = 0; look < 3; ++look)
            any = display().enumDisplayDevice(0, device) || any;
        any = display().createDC("\\\\.\\DISPLAY1") != nullptr || any;
        if (err != nullptr)
            fclose(err);
        return any ? 1 : 0;
    });
    ChildReport report;
    report.enumerated = end != kt::test::ChildExit::exitedWith(0);
    std::ifstream file(errFile);
    report.err.assign(std::istreambuf_iterator<char>(file), {});
    fs::remove(errFile);
    return report;
}

TEST(MachineFile, ASyntaxErrorIsToldOnceWithLineAndColumn) {
    SimHome home;
    writeText(home.file("machine.json"), "{\n  \"devices\": [\n    nonsense\n  ]\n}\n");
    const ChildReport report = lookFromAnotherProcess(home);
    EXPECT_FALSE(report.enumerated);
    const std::string expected =
        "simulated machine: " + home.file("machine.json") + ": parse error at line 3";
    EXPECT_EQ(report.err.rfind(expected, 0), 0u) << report.err;
    EXPECT_EQ(std::count(report.err.begin(), report.err.end(), '\n'), 1) << report.err;
}

TEST(MachineFile, ANumberTooLargeForAnyTypeIsAnErrorNotAnException) {
    std::string error;
    EXPECT_FALSE(kt::sim::parseMachine("{\"format\": 9999e99999999999999}", error));
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
}

TEST(MachineFile, ASchemaErrorNamesTheMember) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"devices":[{"deviceName":"\\\\.\\DISPLAY1","deviceString":"x","kind":"gpu"}]})",
         "devices[0].kind: expected one of board, stock, other"},
        {R"({"devices":[{"deviceName":"\\\\.\\DISPLAY1","deviceString":"x","kind":"board",
              "deviceId":"0x508","driverKey":"K"}]})",
         "devices[0]: missing member \"chips\""},
        {R"({"devices":[], "trace":"yes"})", "trace: expected true or false"},
        {R"({"devices":[], "faults":["escape=0x6000060:explode"]})",
         "faults[0]: unknown action 'explode' (fail or negative)"},
        {R"({"devices":[], "colour":"blue"})", "colour: unknown member"},
        {R"([1,2])", "expected an object"},
        // Device contexts are made by name without regard to case.
        {R"({"devices":[{"deviceName":"\\\\.\\DISPLAY1","deviceString":"x","kind":"other"},
                        {"deviceName":"\\\\.\\display1","deviceString":"y","kind":"other"}]})",
         R"(devices[1].deviceName: "\\.\display1" is already used by devices[0])"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        SimHome home;
        writeText(home.file("machine.json"), text);
        const ChildReport report = lookFromAnotherProcess(home);
        EXPECT_FALSE(report.enumerated);
        EXPECT_EQ(report.err,
                  "simulated machine: " + home.file("machine.json") + ": " + message + "\n");
    }
}

// Only a regular file is read: a directory, a FIFO (whose open would wait
// for a writer forever), a device (endless) or a link to a file elsewhere is
// refused with a message.
TEST(MachineFile, OnlyARegularFileIsRead) {
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"directory", [](const std::string& path) { fs::create_directory(path); }},
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"link",
         [](const std::string& path) {
             std::ofstream(path + ".real") << "{}";
             fs::create_symlink(path + ".real", path);
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        SimHome home;
        fs::remove(home.file("machine.json"));
        make(home.file("machine.json"));
        const ChildReport report = lookFromAnotherProcess(home);
        EXPECT_FALSE(report.enumerated);
        EXPECT_EQ(report.err, "simulated machine: " + home.file("machine.json") +
                                  ": not a regular file; not read\n");
    }
}

// An oversized description is refused before it is read, so it cannot
// exhaust the memory of the program that looks at the machine; one past
// 4 GiB too, whose size no 32-bit file offset holds.
TEST(MachineFile, AnOversizedFileIsRefusedUnread) {
    for (const uintmax_t size : {uintmax_t(64) << 20, uintmax_t(5) << 30}) {
        SCOPED_TRACE(size);
        SimHome home;
        fs::resize_file(home.file("machine.json"), size); // sparse: costs no disk
        const ChildReport report = lookFromAnotherProcess(home);
        EXPECT_FALSE(report.enumerated);
        EXPECT_EQ(report.err, "simulated machine: " + home.file("machine.json") +
                                  ": larger than 1048576 bytes; not read\n");
    }
}

// Only the sim's own temporary names are swept up, however their numbers
// read; a user's "*.tmp.<digits>" file stays, whatever process it names.
TEST(MachineFile, OnlyTheSimsOwnTemporariesOfDeadWritersAreRemoved) {
    SimHome home;
    kt::test::ChildProcess dead = kt::test::startChild([] { return 0; });
    dead.wait();
    const std::string pid = std::to_string(dead.pid());
    const std::pair<std::string, bool> files[] = {
        {"machine.json.tmp." + pid + ".1", false},
        {"driver.state.tmp." + pid + ".7", false},
        {"machine.json.tmp." + std::to_string(getpid()) + ".1", true}, // its writer runs
        {"notes.tmp." + pid, true},
        {"notes.tmp.99999999999", true},
        {"machine.json.tmp.99999999999.1", true}, // no process has that number
        {"machine.json.tmp.99999999999999999999999.1", true},
        {"machine.json.tmp." + pid, true}, // no counter: not a name the sim makes
        {"machine.json.tmp." + pid + ".1.bak", true},
        {"photo.json.tmp." + pid + ".1", true},
    };
    for (const auto& [file, kept] : files)
        writeText(home.file(file), "mine");
    home.clearFaults(); // the machine is opened anew, which sweeps
    kt::platform::DisplayDevice device{};
    ASSERT_TRUE(display().enumDisplayDevice(0, device));
    for (const auto& [file, kept] : files)
        EXPECT_EQ(fs::exists(home.file(file)), kept) << file;
}

TEST(MachineFile, AMendedFileIsPickedUpByARunningProcess) {
    SimHome home;
    const std::string good = [&] {
        std::ifstream file(home.file("machine.json"));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    // An edit by hand takes no lock and bumps no generation: it is seen by the
    // file's identity, looked at every quarter of a second. The bound leaves
    // room for a loaded machine; it checks that the edit is seen, not how fast.
    const auto seenSoon = [](bool enumerates) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        kt::platform::DisplayDevice device{};
        while (display().enumDisplayDevice(0, device) != enumerates)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        return true;
    };
    testing::internal::CaptureStderr();
    writeText(home.file("machine.json"), "{");
    EXPECT_TRUE(seenSoon(false));
    writeText(home.file("machine.json"), good);
    EXPECT_TRUE(seenSoon(true));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("machine.json: parse error"), std::string::npos) << err;
}

TEST(Home, FirstUseCreatesTheDefaultMachine) {
    SimHome scratch;
    const std::string fresh = scratch.path() + "/nested/home";
    ScopedEnv env("KTSIM_HOME", fresh.c_str());
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0), 0x508u);
    EXPECT_TRUE(fs::exists(fresh + "/machine.json"));
    EXPECT_TRUE(fs::exists(fresh + "/driver.state"));
    kt::platform::RegistryKey key = nullptr;
    const kt::test::Answer path = driver.query(QuerySubfunction::GetRegistryPath, 0, 1288);
    ASSERT_EQ(
        registry().openKey(reinterpret_cast<const char*>(path.out.data()) + 4, reg::kKeyRead, &key),
        reg::kSuccess);
    uint32_t size = 0;
    EXPECT_EQ(registry().queryValue(key, "DriverVersion", nullptr, nullptr, &size), reg::kSuccess);
    registry().closeKey(key);
}

TEST(Home, TheEnvironmentChoosesTheHome) {
    {
        ScopedEnv home("KTSIM_HOME", "/somewhere/sim");
        EXPECT_EQ(kt::sim::resolveHomePath(), "/somewhere/sim");
    }
    ScopedEnv noHome("KTSIM_HOME", "");
    {
        ScopedEnv state("XDG_STATE_HOME", "/xdg/state");
        EXPECT_EQ(kt::sim::resolveHomePath(), "/xdg/state/ktsim");
    }
    ScopedEnv noState("XDG_STATE_HOME", nullptr);
    ScopedEnv user("HOME", "/home/someone");
    EXPECT_EQ(kt::sim::resolveHomePath(), "/home/someone/.local/state/ktsim");
}

// A relative XDG_STATE_HOME is ignored, as the XDG rules say, and so is a
// relative or missing HOME: the home never depends on the working directory.
TEST(Home, ARelativeDirectoryIsNeverTheHome) {
    ScopedEnv noHome("KTSIM_HOME", nullptr);
    ScopedEnv relativeState("XDG_STATE_HOME", "state");
    {
        ScopedEnv user("HOME", "/home/someone");
        EXPECT_EQ(kt::sim::resolveHomePath(), "/home/someone/.local/state/ktsim");
    }
    const std::string account = getpwuid(getuid())->pw_dir;
    for (const char* home : {"relative/home", static_cast<const char*>(nullptr)}) {
        ScopedEnv user("HOME", home);
        std::string found;
        const kt::sim::Status status = kt::sim::findHome(found);
        if (account.starts_with('/')) {
            EXPECT_TRUE(status.ok());
            EXPECT_EQ(found, account + "/.local/state/ktsim");
        } else {
            EXPECT_FALSE(status.ok());
            EXPECT_EQ(found, "");
        }
    }
}

// A damaged state file is kept beside its replacement and told once; the
// driver then starts again from its power-on values.
TEST(Home, ADamagedStateFileIsKeptAndTold) {
    const std::pair<const char*, std::function<void(const std::string&)>> damages[] = {
        {"foreign header",
         [](const std::string& path) {
             writeText(path, std::string(size_t(fs::file_size(path)), 'x'));
         }},
        {"truncated", [](const std::string& path) { fs::resize_file(path, 100); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        SimHome home;
        DriverClient(0).board(BoardSubfunction::SetSwapInterval, {9}, 0);
        damage(home.file("driver.state"));
        const std::string damaged = [&] {
            std::ifstream file(home.file("driver.state"), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), {});
        }();
        testing::internal::CaptureStderr();
        home.clearFaults(); // rewrites machine.json, so the machine is opened anew
        DriverClient driver;
        EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetSwapInterval, {}, 4).out, 0),
                  1u); // power-on value again
        const std::string err = testing::internal::GetCapturedStderr();

        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(home.path()))
            if (entry.path().filename().string().starts_with("driver.state.damaged-"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        std::ifstream file(kept[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), damaged);
        EXPECT_EQ(err, "simulated machine: " + home.file("driver.state") + ": damaged (" +
                           (damaged.size() == 100 ? "100 bytes where the driver state has " +
                                                        std::to_string(sizeof(kt::sim::SharedState))
                                                  : "its header is not that of this sim's "
                                                    "driver state") +
                           "); kept as " + kept[0].string() +
                           ", and the driver starts again from its power-on values\n");
    }
}

TEST(Handles, UnknownAndReleasedDeviceContextsAnswerFailure) {
    SimHome home;
    const kt::test::Bytes in =
        kt::test::wordBytes({8, wireValue(BoardSubfunction::GetGenlockMode)});
    uint32_t out = 0;
    kt::platform::DeviceContext dc = display().createDC("\\\\.\\display1"); // any case
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(display().extEscape(dc, kBoardEscape, 8, in.data(), 4, &out), 0);
    display().deleteDC(dc);
    EXPECT_EQ(display().extEscape(dc, kBoardEscape, 8, in.data(), 4, &out), 0);
    EXPECT_EQ(display().extEscape(nullptr, kBoardEscape, 8, in.data(), 4, &out), 0);
    EXPECT_EQ(display().extEscape(reinterpret_cast<void*>(uintptr_t(0x1234)), kBoardEscape, 8,
                                  in.data(), 4, &out),
              0);
    display().deleteDC(dc); // twice: ignored
    EXPECT_EQ(display().createDC("\\\\.\\DISPLAY9"), nullptr);
}

TEST(Handles, UnknownAndClosedRegistryKeysAreInvalid) {
    SimHome home;
    kt::platform::RegistryKey key = nullptr;
    ASSERT_EQ(registry().createKey("SOFTWARE\\Handles", reg::kKeyWrite, &key), reg::kSuccess);
    ASSERT_EQ(registry().closeKey(key), reg::kSuccess);
    const uint32_t value = 1;
    uint32_t size = 4;
    EXPECT_EQ(registry().setValue(key, "X", reg::kTypeDword, &value, 4), reg::kInvalidHandle);
    EXPECT_EQ(registry().queryValue(key, "X", nullptr, nullptr, &size), reg::kInvalidHandle);
    EXPECT_EQ(registry().closeKey(key), reg::kInvalidHandle);
    kt::platform::DeviceContext dc = display().createDC("\\\\.\\DISPLAY1");
    EXPECT_EQ(registry().closeKey(dc), reg::kInvalidHandle); // not a key
    EXPECT_EQ(registry().openKey("SOFTWARE", reg::kKeyRead, nullptr), reg::kInvalidParameter);
}

TEST(Handles, ADeviceContextStaysWithItsMachine) {
    SimHome first("720d");
    DriverClient onFirst;
    SimHome second("725q");
    DriverClient onSecond;
    EXPECT_EQ(wordAt(onFirst.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0), 0x507u);
    EXPECT_EQ(wordAt(onSecond.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0), 0x50Au);
}

} // namespace
