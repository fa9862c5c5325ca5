// Fault switches: each kind, live in running programs, and off again.
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/description/faults.h"
#include "platform/sim/driver/driver_state.h"
#include "seam/escape_codes.h"

#include <cstddef>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::DirectEscape;
using kt::platform::escape::QuerySubfunction;
using kt::test::Answer;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;

namespace reg = kt::platform::reg;

// Gives each test its own 720q home and a client opened while no fault is on. Faults are then
// switched through home_ and watched through driver_ or registry(). The member order matters:
// home_ is built first and destroyed last, and the client's constructor looks for display 0 and
// throws when there is none.
class Faults : public testing::Test {
protected:
    kt::platform::RegistryPort& registry() { return *kt::platform::ports().registry; }

    SimHome home_{"720q"};
    DriverClient driver_; // opened before any fault: faults must reach it live
};

TEST_F(Faults, AFailingSubfunctionAnswersZeroAndChangesNothing) {
    // 0x6000060 is the code that board() sends and 0x8000000B is SetGenlockMode, so the fault hits
    // that one request and leaves GetGenlockMode free to read the state back.
    home_.setFault("escape=0x6000060:0x8000000B:fail");
    EXPECT_EQ(driver_.board(BoardSubfunction::SetGenlockMode, {2}, 0).ret, 0);
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetGenlockMode, {}, 4).out, 0),
              1u); // still the power-on master
    EXPECT_NE(driver_.board(BoardSubfunction::SetSwapInterval, {3}, 0).ret,
              0); // other subfunctions work
}

// A spec that names only the escape code matches a get and a set alike. The two families report
// success differently: board() answers 0 for a refusal, while query() answers 0 for success, so
// the last check means the query worked.
TEST_F(Faults, AFailingEscapeWithoutSubfunctionFailsThemAll) {
    home_.setFault("escape=0x6000060:fail");
    EXPECT_EQ(driver_.board(BoardSubfunction::GetDeviceId, {}, 4).ret, 0);
    EXPECT_EQ(driver_.board(BoardSubfunction::SetSwapInterval, {3}, 0).ret, 0);
    EXPECT_EQ(driver_.query(QuerySubfunction::GetRegistryPath, 0, 1288).ret,
              0); // another family is untouched
}

TEST_F(Faults, AFailingQueryAnswersOneAndWritesNothing) {
    home_.setFault("escape=0x7306:0x110004:fail");
    // The client presets the answer with its size in word 0 and zeros after it, and a path would
    // start at byte 4. A zero there shows that the failing query wrote no path.
    const Answer answer = driver_.query(QuerySubfunction::GetRegistryPath, 0, 1288);
    EXPECT_EQ(answer.ret, 1);
    EXPECT_EQ(answer.out[4], 0);
}

TEST_F(Faults, ANegativeAnswerFollowsTheAction) {
    // With "negative" the driver carries the request out first and only its return value becomes
    // -1. The genlock mode therefore reads back as 2, where "fail" leaves it at 1.
    home_.setFault("escape=0x6000060:0x8000000B:negative");
    EXPECT_EQ(driver_.board(BoardSubfunction::SetGenlockMode, {2}, 0).ret, -1);
    EXPECT_EQ(wordAt(driver_.board(BoardSubfunction::GetGenlockMode, {}, 4).out, 0), 2u);

    home_.setFault("escape=0x7306:0x110004:negative");
    const Answer path = driver_.query(QuerySubfunction::GetRegistryPath, 0, 1288);
    EXPECT_EQ(path.ret, -1);
    // Building the string from a bare pointer relies on the NUL that ends the path, which the
    // driver still writes under this fault.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path.out.data()) + 4),
              home_.machine().devices[0].driverKey);
}

// The negative fault replaces only the answer of a request that succeeded. A request the driver
// refuses on its own keeps its 0, so callers can still meet both kinds of failure.
TEST_F(Faults, ARefusedRequestStaysAFailureUnderANegativeFault) {
    home_.setFault("escape=0x6000060:negative");
    EXPECT_EQ(driver_.board(BoardSubfunction::SetVideoDelay, {2, 1}, 0).ret,
              0); // output 2 does not exist
}

TEST_F(Faults, DirectEscapesFailToo) {
    // Only the setting code is named here. The register is read back through another direct
    // escape, which still works and must not show the 0x11 that the refused request carried.
    home_.setFault("escape=0x6000046:fail");
    EXPECT_EQ(driver_.direct(DirectEscape::SetLM80Register, {0, 0x2A, 0x11}, 0).ret, 0);
    EXPECT_NE(wordAt(driver_.direct(DirectEscape::GetLM80Register, {0, 0x2A, 0}, 4).out, 0), 0x11u);
}

TEST_F(Faults, ThePathAnswerCanLackItsNul) {
    home_.setFault("path-no-nul");
    const Answer answer = driver_.query(QuerySubfunction::GetRegistryPath, 0, 1288);
    ASSERT_EQ(answer.ret, 0);
    const std::string key = home_.machine().devices[0].driverKey;
    // The key is cut out by its known length, since no NUL marks its end and reading it as a C
    // string would run past the buffer.
    EXPECT_EQ(std::string(answer.out.begin() + 4, answer.out.begin() + 4 + key.size()), key);
    // The search starts at byte 4 because the size word before it may hold zeros: 1288 is 0x508,
    // stored as 08 05 00 00.
    for (size_t i = 4; i < 1288; ++i)
        ASSERT_NE(answer.out[i], 0) << "NUL at byte " << i;
}

TEST_F(Faults, ARegistryReadOnlyRefusesWritesOnly) {
    const std::string key = home_.machine().devices[0].driverKey;
    home_.setFault("registry=readonly");
    kt::platform::RegistryKey handle = nullptr;
    ASSERT_EQ(registry().openKey(key.c_str(), reg::kKeyRead, &handle), reg::kSuccess);
    uint32_t size = 0;
    // No data buffer is passed, because the status alone shows that reading still works.
    EXPECT_EQ(registry().queryValue(handle, "DriverVersion", nullptr, nullptr, &size),
              reg::kSuccess);
    const uint32_t value = 1;
    EXPECT_EQ(registry().setValue(handle, "X", reg::kTypeDword, &value, 4), reg::kAccessDenied);
    registry().closeKey(handle);
    EXPECT_EQ(registry().createKey((key + "\\New").c_str(), reg::kKeyWrite, &handle),
              reg::kAccessDenied);
}

TEST_F(Faults, AnUnreachableRegistryOpensNothing) {
    const std::string key = home_.machine().devices[0].driverKey;
    home_.setFault("registry=unreachable");
    kt::platform::RegistryKey handle = nullptr;
    EXPECT_EQ(registry().openKey(key.c_str(), reg::kKeyRead, &handle), reg::kFileNotFound);
    EXPECT_EQ(handle, nullptr);
    // Passing false takes the same fault off again. The key then opens, so the earlier "file not
    // found" came from the fault and not from a missing key.
    home_.setFault("registry=unreachable", false);
    EXPECT_EQ(registry().openKey(key.c_str(), reg::kKeyRead, &handle), reg::kSuccess);
    registry().closeKey(handle);
}

// Faults scoped to one key: the key and the keys below it, in any spelling,
// and nothing beside it.
TEST_F(Faults, AReadOnlyKeyRefusesWritesBelowItOnly) {
    const std::string driverKey = home_.machine().devices[0].driverKey;
    const std::string settings = driverKey + "\\Corvalt";
    home_.setFault("registry=readonly:" + settings);
    kt::platform::RegistryKey handle = nullptr;
    // The key itself, a key below it, and the key in capitals, because registry names are compared
    // without regard to case.
    for (const std::string& refused :
         {settings, settings + "\\PerChipState0", driverKey + "\\CORVALT"}) {
        EXPECT_EQ(registry().openKey(refused.c_str(), reg::kKeyWrite, &handle), reg::kAccessDenied)
            << refused;
        // Creating counts as a change even when only read access is asked for, so createKey is
        // refused where openKey with the same access succeeds.
        EXPECT_EQ(registry().createKey(refused.c_str(), reg::kKeyRead, &handle), reg::kAccessDenied)
            << refused;
        EXPECT_EQ(handle, nullptr);
    }
    ASSERT_EQ(registry().openKey(settings.c_str(), reg::kKeyRead, &handle), reg::kSuccess);
    registry().closeKey(handle);
    // The parent and a sibling stay writable. "CorvaltX" begins with the text of the read-only
    // path but is not below it, so the match has to end at a whole key name and not at any common
    // prefix.
    for (const std::string& allowed :
         {driverKey, driverKey + "\\OpenGL", driverKey + "\\CorvaltX"}) {
        ASSERT_EQ(registry().createKey(allowed.c_str(), reg::kKeyWrite, &handle), reg::kSuccess)
            << allowed;
        const uint32_t value = 1;
        EXPECT_EQ(registry().setValue(handle, "X", reg::kTypeDword, &value, 4), reg::kSuccess);
        registry().closeKey(handle);
    }
}

TEST_F(Faults, AnUnreachableKeyOpensNothingBelowIt) {
    const std::string driverKey = home_.machine().devices[0].driverKey;
    // The trailing backslash is dropped when the spec is read, as the recorded keyPath shows
    // further down.
    home_.setFault("registry=unreachable:" + driverKey + "\\OpenGL\\");
    kt::platform::RegistryKey handle = nullptr;
    EXPECT_EQ(registry().openKey((driverKey + "\\OpenGL").c_str(), reg::kKeyRead, &handle),
              reg::kFileNotFound);
    ASSERT_EQ(registry().openKey(driverKey.c_str(), reg::kKeyRead, &handle), reg::kSuccess);
    registry().closeKey(handle);
    EXPECT_EQ(home_.machine().faults.at(0).keyPath, driverKey + "\\OpenGL");
    home_.clearFaults();
    // The key exists once the fault is gone, which proves that the refusal above was the fault's
    // doing.
    ASSERT_EQ(registry().openKey((driverKey + "\\OpenGL").c_str(), reg::kKeyRead, &handle),
              reg::kSuccess);
    registry().closeKey(handle);
}

TEST_F(Faults, NoAdaptersHidesEveryDevice) {
    home_.setFault("no-adapters");
    kt::platform::DisplayDevice device{};
    EXPECT_FALSE(kt::platform::ports().display->enumDisplayDevice(0, device));
    // Opening by name must fail too, or a caller that already knows the device name would get
    // round the empty enumeration.
    EXPECT_EQ(kt::platform::ports().display->createDC("\\\\.\\DISPLAY1"), nullptr);
    home_.clearFaults();
    EXPECT_TRUE(kt::platform::ports().display->enumDisplayDevice(0, device));
}

// Sets the live no-adapters switch in the state file itself, as another
// process of the machine would see it, leaving machine.json alone.
void setLiveNoAdapters(const SimHome& home, uint32_t on) {
    // An ASSERT in a void helper leaves only the helper, so the calling test goes on after a
    // failed open.
    const int fd = open(home.file("driver.state").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // SharedState lies at the start of the file, so the two offsets added give the byte position
    // of the noAdapters word. Only its four bytes are written.
    const off_t at =
        off_t(offsetof(kt::sim::SharedState, switches) + offsetof(kt::sim::Switches, noAdapters));
    EXPECT_EQ(pwrite(fd, &on, sizeof on, at), ssize_t(sizeof on));
    close(fd);
}

// A walk over the displays reads the switches when it starts at index 0: a
// switch changed during a walk is seen from the next walk on.
TEST(DisplayWalk, ReadsTheSwitchesWhenItStarts) {
    // Two displays are needed so that index 1 can continue a walk begun at index 0.
    SimHome home("radeon-9800pro"); // two displays
    kt::platform::DisplayPort& display = *kt::platform::ports().display;
    kt::platform::DisplayDevice device{};
    ASSERT_TRUE(display.enumDisplayDevice(0, device));
    setLiveNoAdapters(home, 1);
    EXPECT_TRUE(display.enumDisplayDevice(1, device)) << "the walk begun before the switch";
    EXPECT_FALSE(display.enumDisplayDevice(0, device)) << "a new walk";
    setLiveNoAdapters(home, 0);
    // The switch is already off, but the last call with index 0 was made while it was on, and
    // index 1 follows that reading.
    EXPECT_FALSE(display.enumDisplayDevice(1, device)) << "the walk begun with the switch on";
    EXPECT_TRUE(display.enumDisplayDevice(0, device));
    EXPECT_TRUE(display.enumDisplayDevice(1, device));
}

TEST_F(Faults, SwitchingOffRestoresTheDriver) {
    home_.setFault("escape=0x6000060:0x80000009:fail");
    EXPECT_EQ(driver_.board(BoardSubfunction::GetDeviceId, {}, 4).ret, 0);
    home_.setFault("escape=0x6000060:0x80000009:fail", false);
    EXPECT_NE(driver_.board(BoardSubfunction::GetDeviceId, {}, 4).ret, 0);
}

TEST_F(Faults, FaultsAreRecordedInTheMachine) {
    home_.setFault("escape=0x7306:0x110004:negative");
    home_.setFault("registry=readonly");
    home_.setFault("registry=readonly"); // once only
    const kt::sim::Machine machine = home_.machine();
    // Three calls leave two entries, in the order in which they were first switched on.
    ASSERT_EQ(machine.faults.size(), 2u);
    EXPECT_EQ(kt::sim::formatFaultSpec(machine.faults[0]), "escape=0x7306:0x110004:negative");
    EXPECT_EQ(kt::sim::formatFaultSpec(machine.faults[1]), "registry=readonly");
}

TEST(FaultSpecs, TextFormsReadBackTheSame) {
    // These are the forms that formatFaultSpec writes, so text must come back unchanged. A key
    // path runs to the end of the spec, which is why "A:B" keeps its colon.
    for (const char* text :
         {"escape=0x6000060:0x80000009:fail", "escape=0x7306:0x110004:negative",
          "escape=0x600003A:fail", "escape=0x6000060:negative", "path-no-nul",
          "registry=unreachable", "registry=readonly", "no-adapters",
          "registry=readonly:SYSTEM\\Video\\Corvalt", "registry=unreachable:A:B"}) {
        std::string error;
        const std::optional<kt::sim::FaultSpec> spec = kt::sim::parseFaultSpec(text, error);
        ASSERT_TRUE(spec) << text << ": " << error;
        EXPECT_EQ(kt::sim::formatFaultSpec(*spec), text);
    }
}

TEST(FaultSpecs, OtherSpellingsAreAccepted) {
    std::string error;
    // Decimal numbers are accepted and written back in hex: 29446 is 0x7306 and 1114116 is
    // 0x110004.
    const auto decimal = kt::sim::parseFaultSpec("escape=29446:1114116:fail", error);
    ASSERT_TRUE(decimal);
    EXPECT_EQ(kt::sim::formatFaultSpec(*decimal), "escape=0x7306:0x110004:fail");
    // A star stands for any subfunction and reads the same as leaving the subfunction out, so it
    // is gone from the text written back.
    const auto star = kt::sim::parseFaultSpec("escape=0x6000060:*:negative", error);
    ASSERT_TRUE(star);
    EXPECT_EQ(kt::sim::formatFaultSpec(*star), "escape=0x6000060:negative");
}

TEST(FaultSpecs, MalformedSpecsSayWhy) {
    // Each message is matched as a part of the error text. Key paths may not be empty, start with
    // a backslash or hold two in a row, although a single trailing one is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"escape=0x1234:fail", "unknown escape code"},
        {"escape=0x600003A:0x1:fail", "has no subfunction"},
        {"escape=0x6000060:0x80000009:crash", "unknown action"},
        {"escape=0x6000060", "expected escape="},
        {"escape=0x6000060:0xZZ:fail", "malformed subfunction"},
        {"registry=slow", "unknown fault"},
        {"registry=readonly:", "malformed key path"},
        {"registry=readonly:\\SYSTEM", "malformed key path"},
        {"registry=unreachable:A\\\\B", "malformed key path"},
        {"", "unknown fault"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(kt::sim::parseFaultSpec(text, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    }
}

} // namespace
