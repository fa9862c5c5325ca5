// machine.json and the home: first use, where the home is, a machine.json
// that cannot be used, state files that are not ours, and handles that do not
// (or no longer) name anything.
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* err = freopen(errFile.c_str(), "w", stderr);
        kt::platform::DisplayDevice device{};
        bool any = false;
        for (int look = 0; look < 3; ++look)
            any = display().enumDisplayDevice(0, device) || any;
        any = display().createDC("\\\\.\\DISPLAY1") != nullptr || any;
        if (err != nullptr)
            fclose(err);
        _exit(any ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildReport report;
    report.enumerated = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    const std::string expected = "ktsim: " + home.file("machine.json") + ": parse error at line 3";
    EXPECT_EQ(report.err.rfind(expected, 0), 0u) << report.err;
    EXPECT_EQ(std::count(report.err.begin(), report.err.end(), '\n'), 1) << report.err;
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
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        SimHome home;
        writeText(home.file("machine.json"), text);
        const ChildReport report = lookFromAnotherProcess(home);
        EXPECT_FALSE(report.enumerated);
        EXPECT_EQ(report.err, "ktsim: " + home.file("machine.json") + ": " + message + "\n");
    }
}

TEST(MachineFile, AnUnreadableFileIsToldAsSuch) {
    SimHome home;
    fs::remove(home.file("machine.json"));
    fs::create_directory(home.file("machine.json")); // exists, cannot be read as a file
    const ChildReport report = lookFromAnotherProcess(home);
    EXPECT_FALSE(report.enumerated);
    EXPECT_EQ(report.err.rfind("ktsim: " + home.file("machine.json") + ": cannot read: ", 0), 0u)
        << report.err;
}

TEST(MachineFile, AMendedFileIsPickedUpByARunningProcess) {
    SimHome home;
    const std::string good = [&] {
        std::ifstream file(home.file("machine.json"));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    testing::internal::CaptureStderr();
    writeText(home.file("machine.json"), "{");
    kt::platform::DisplayDevice device{};
    EXPECT_FALSE(display().enumDisplayDevice(0, device));
    writeText(home.file("machine.json"), good);
    EXPECT_TRUE(display().enumDisplayDevice(0, device));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("machine.json: parse error"), std::string::npos) << err;
}

TEST(Home, FirstUseCreatesTheDefaultMachine) {
    SimHome scratch;
    const std::string fresh = scratch.path() + "/nested/home";
    ScopedEnv env("KTSIM_HOME", fresh.c_str());
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(0x80000009, {}, 4).out, 0), 0x508u);
    EXPECT_TRUE(fs::exists(fresh + "/machine.json"));
    EXPECT_TRUE(fs::exists(fresh + "/driver.state"));
    kt::platform::RegistryKey key = nullptr;
    const kt::test::Answer path = driver.query(0x110004, 0, 1288);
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

TEST(Home, AForeignStateFileIsRebuilt) {
    SimHome home;
    {
        DriverClient driver;
        driver.board(0x8000000D, {9}, 0);
    }
    const auto size = fs::file_size(home.file("driver.state"));
    writeText(home.file("driver.state"), std::string(size, 'x'));
    home.clearFaults(); // rewrites machine.json, so the machine is opened anew
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(0x8000000E, {}, 4).out, 0), 1u); // power-on value again
    EXPECT_EQ(wordAt(driver.board(0x80000009, {}, 4).out, 0), 0x508u);
}

TEST(Handles, UnknownAndReleasedDeviceContextsAnswerFailure) {
    SimHome home;
    const kt::test::Bytes in = kt::test::wordBytes({8, 0x8000000C});
    uint32_t out = 0;
    kt::platform::DeviceContext dc = display().createDC("\\\\.\\display1"); // any case
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(display().extEscape(dc, 0x6000060, 8, in.data(), 4, &out), 0);
    display().deleteDC(dc);
    EXPECT_EQ(display().extEscape(dc, 0x6000060, 8, in.data(), 4, &out), 0);
    EXPECT_EQ(display().extEscape(nullptr, 0x6000060, 8, in.data(), 4, &out), 0);
    EXPECT_EQ(display().extEscape(reinterpret_cast<void*>(uintptr_t(0x1234)), 0x6000060, 8,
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
    EXPECT_EQ(wordAt(onFirst.board(0x80000009, {}, 4).out, 0), 0x507u);
    EXPECT_EQ(wordAt(onSecond.board(0x80000009, {}, 4).out, 0), 0x50Au);
}

} // namespace
