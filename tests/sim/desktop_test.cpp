// The desktop modes of the simulated display devices, through the
// display-settings port: raw mode lists, the current mode, mode tests and
// changes that every process sees, and the last errors of failed reads.
#include "driver_client.h"
#include "sim_home.h"

#include "seam/escape_codes.h"
#include "seam/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::test::DriverClient;
using kt::test::runKtsim;
using kt::test::SimHome;
using kt::test::wordsOf;
namespace platform = kt::platform;
namespace settings = kt::platform::settings;

// The doubled backslashes are C++ escapes: the name itself is \\.\DISPLAY1.
constexpr const char* kDisplay1 = "\\\\.\\DISPLAY1";
// Goes into each change request and is expected back unchanged from each raw mode.
constexpr uint32_t kModeFields = 0x5C0000;

// Looks the port up on every call instead of holding on to it, so a test always uses the one in
// place at that moment.
platform::DisplaySettingsPort& port() {
    return *platform::ports().displaySettings;
}

// The caller has to fill in the size before a read, as a record with another size is refused. All
// other members start at zero.
platform::DisplayModeRecord fresh() {
    platform::DisplayModeRecord mode{};
    mode.size = settings::kDisplayModeRecordSize;
    return mode;
}

// The fields mask says which members count. It leaves the position out, so a test that moves the
// display has to add kFieldPosition itself.
platform::DisplayModeRecord request(uint32_t width, uint32_t height, uint32_t refresh) {
    platform::DisplayModeRecord mode = fresh();
    mode.fields = kModeFields;
    mode.bitsPerPel = 32;
    mode.pelsWidth = width;
    mode.pelsHeight = height;
    mode.displayFrequency = refresh;
    return mode;
}

// Empty when the read fails. The reason then stays in the port's last error of the calling thread,
// where the tests look for it next.
std::optional<platform::DisplayModeRecord> current(const char* device = kDisplay1) {
    platform::DisplayModeRecord mode = fresh();
    if (!port().enumDisplaySettings(device, settings::kEnumCurrentSettings, mode, 0))
        return std::nullopt;
    return mode;
}

TEST(DesktopModes, RawModesInTheDescriptionsOrder) {
    SimHome home("720q");
    // Kept in a variable because modes below refers into it.
    const kt::sim::Machine machine = home.machine();
    const auto& modes = machine.devices[0].modes;
    uint32_t number = 0;
    // The read itself ends the loop, by failing at the first number past the list.
    for (platform::DisplayModeRecord mode = fresh();
         port().enumDisplaySettings(kDisplay1, number, mode, settings::kRawMode); ++number) {
        // Keeps the index below inside the list, and ends the test should the port go on answering
        // modes beyond it.
        ASSERT_LT(number, modes.size());
        EXPECT_EQ(mode.pelsWidth, modes[number].width);
        EXPECT_EQ(mode.pelsHeight, modes[number].height);
        EXPECT_EQ(mode.displayFrequency, modes[number].refresh);
        EXPECT_EQ(mode.bitsPerPel, modes[number].bitsPerPel);
        EXPECT_EQ(mode.fields, kModeFields);
        // Starts each read from a clean record, so a member the port failed to fill would show as
        // zero and not as the previous mode's value.
        mode = fresh();
    }
    // The check inside the loop catches too many modes, this one too few.
    EXPECT_EQ(number, modes.size());
    EXPECT_EQ(port().lastError(), 0u); // running past the end is no error
}

TEST(DesktopModes, PresetsOfferA16BitModeAndRefreshesOneAndZero) {
    SimHome home("720q");
    // machine() answers a copy: keep the list, not a reference into it.
    const auto modes = home.machine().devices[0].modes;
    auto has = [&](auto predicate) { return std::any_of(modes.begin(), modes.end(), predicate); };
    EXPECT_TRUE(has([](const auto& mode) { return mode.bitsPerPel == 16; }));
    EXPECT_TRUE(has([](const auto& mode) { return mode.refresh == 1; }));
    EXPECT_TRUE(has([](const auto& mode) { return mode.refresh == 0 && mode.bitsPerPel == 32; }));
}

TEST(DesktopModes, ARecordOfAnotherSizeIsRefused) {
    SimHome home("720q");
    platform::DisplayModeRecord mode{};
    // Only the size is wrong; device and mode number are valid ones.
    mode.size = 148;
    EXPECT_FALSE(port().enumDisplaySettings(kDisplay1, 0, mode, settings::kRawMode));
    EXPECT_EQ(port().lastError(), settings::kErrorInvalidParameter);
}

TEST(DesktopModes, AnUnknownDeviceFailsWith1801) {
    SimHome home("720q");
    EXPECT_FALSE(current("\\\\.\\DISPLAY9"));
    EXPECT_EQ(port().lastError(), settings::kErrorInvalidPrinterName);
    EXPECT_TRUE(current("\\\\.\\display1")); // names compare without case
}

TEST(DesktopModes, TheFaultSetsEachThreadsLastError) {
    SimHome home("720q");
    // 0 is among them on purpose: a read can fail and still leave no error code, so failure has to
    // be told from the return value.
    for (const uint32_t lastError : {0u, 5u, 6u, 1801u}) {
        home.setFault("display-settings=error:" + std::to_string(lastError));
        EXPECT_FALSE(current());
        EXPECT_EQ(port().lastError(), lastError);
        home.clearFaults();
    }
    // Set again because the loop has cleared its last fault. The main thread's last error is still
    // 1801 at this point.
    home.setFault("display-settings=error:5");
    // Joined at once, so the thread is done before home is destroyed.
    std::thread([] {
        EXPECT_EQ(port().lastError(), 0u); // another thread's error is not this one's
        // The failed read sets the error in this thread, which started out at 0.
        EXPECT_FALSE(current());
        EXPECT_EQ(port().lastError(), 5u);
    }).join();
}

TEST(DesktopModes, ATestChangesNothing) {
    SimHome home("720q");
    // With kTest the driver only judges the mode. 1600x1200 is offered at 60 Hz but not at 85, so
    // the two calls differ in nothing but the refresh rate.
    EXPECT_EQ(port().changeDisplaySettings(kDisplay1, request(1600, 1200, 60),
                                           settings::kUpdateRegistry | settings::kTest),
              settings::kChangeSuccessful);
    EXPECT_EQ(port().changeDisplaySettings(kDisplay1, request(1600, 1200, 85),
                                           settings::kUpdateRegistry | settings::kTest),
              settings::kChangeBadMode);
    EXPECT_EQ(current()->pelsWidth, 1280u);
}

TEST(DesktopModes, AnAppliedChangeIsSeenByEveryProcessAndMovesTheTiming) {
    SimHome home("720q");
    platform::DisplayModeRecord mode = request(1024, 768, 75);
    // Without this flag in the mask, the position set below would not be part of the request.
    mode.fields |= settings::kFieldPosition;
    mode.positionX = 1280;
    ASSERT_EQ(
        port().changeDisplaySettings(kDisplay1, mode, settings::kUpdateRegistry | settings::kReset),
        settings::kChangeSuccessful);
    const auto now = current();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->pelsWidth, 1024u);
    EXPECT_EQ(now->displayFrequency, 75u);
    EXPECT_EQ(now->positionX, 1280);

    // The tool runs as a process of its own, so it can know the new mode only from the state
    // shared through the home.
    const kt::test::ProcessResult shown = runKtsim({"modes", "0", "--json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json json = nlohmann::json::parse(shown.out);
    EXPECT_EQ(json["current"]["width"], 1024);
    EXPECT_EQ(json["current"]["refreshHz"], 75);
    EXPECT_EQ(json["current"]["x"], 1280);
    // Counts the applied changes, and there has been just the one.
    EXPECT_EQ(json["current"]["changes"], 1);

    DriverClient driver;
    const auto timing = wordsOf(driver.board(BoardSubfunction::GetCurrentTiming, {}, 44).out);
    // The board's timing follows the desktop mode: 78750 kHz is the standard pixel clock of
    // 1024x768 at 75 Hz, whose totals are 1312 by 800, and 78750000 / (1312 * 800) is about 75.03.
    EXPECT_EQ(timing[0], 78750u);
    EXPECT_EQ(timing[1], 1024u);
}

TEST(DesktopModes, AFailingApplyKeepsTheMode) {
    SimHome home("720q");
    // Switched on before the first call, since the number of trace entries is checked below.
    home.setTrace(true);
    home.setFault("display-change=fail");
    // The fault strikes only when a mode is really applied, so the test of the same mode still
    // succeeds.
    EXPECT_EQ(port().changeDisplaySettings(kDisplay1, request(800, 600, 60),
                                           settings::kUpdateRegistry | settings::kTest),
              settings::kChangeSuccessful);
    EXPECT_EQ(port().changeDisplaySettings(kDisplay1, request(800, 600, 60),
                                           settings::kUpdateRegistry | settings::kReset),
              settings::kChangeFailed);
    EXPECT_EQ(current()->pelsWidth, 1280u);

    const auto trace = home.trace();
    // One entry for each of the two change calls. The read of the current mode in between adds
    // none, so entry 1 is the failed apply.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[1].kind, "display");
    EXPECT_EQ(trace[1].device, kDisplay1);
    // kReset and kUpdateRegistry combined, as they were passed in.
    EXPECT_EQ(trace[1].values.at("flags"), 0x40000001);
    EXPECT_EQ(trace[1].values.at("width"), 800);
    EXPECT_EQ(trace[1].values.at("result"), -1);
}

TEST(DesktopModes, InitPutsTheDescriptionsModeBack) {
    SimHome home("720q");
    // Moves away from the described mode first, as the check at the end would otherwise hold even
    // if init did nothing.
    ASSERT_EQ(port().changeDisplaySettings(kDisplay1, request(800, 600, 60), settings::kReset),
              settings::kChangeSuccessful);
    ASSERT_EQ(runKtsim({"init", "--preset", "720q", "--force"}).exitCode, 0);
    EXPECT_EQ(current()->pelsWidth, 1280u);
}

} // namespace
