// Display devices and display settings under Wine: Wine's own adapter is no
// board, so the library opens no context; the display-settings port reads
// and tests the X display's mode.
#include "kt/zant.h"
#include "kt/zant/context.h"
#include "platform/win32/testing/win32_testing.h"
#include "seam/escape_codes.h"
#include "seam/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kt::test {
namespace {

namespace settings = kt::platform::settings;

// The port pointer is dereferenced here, so the platform must have a display port in place before
// the first call.
platform::DisplayPort& display() {
    return *platform::ports().display;
}

TEST(DisplayOnWine, WinesAdapterIsEnumeratedButIsNoBoard) {
    platform::DisplayDevice device{};
    ASSERT_TRUE(display().enumDisplayDevice(0, device));
    // Searching backwards from position 0 can only match at index 0, so this is a "starts with"
    // check. Without the escapes the prefix reads \\.\DISPLAY, as in \\.\DISPLAY1.
    EXPECT_EQ(std::string(device.deviceName).rfind("\\\\.\\DISPLAY", 0), 0u) << device.deviceName;
    EXPECT_EQ(zantInit(), nullptr) << "adapter " << device.deviceString;
    EXPECT_EQ(zantInitDisplay(nullptr), nullptr);
}

// The bound of 64 keeps the test from hanging if the enumeration never reports its end: the loop
// then stops at index 64 and the check below fails. With a single device it stops at 1.
TEST(DisplayOnWine, TheEnumerationEnds) {
    platform::DisplayDevice device{};
    uint32_t index = 0;
    while (index < 64 && display().enumDisplayDevice(index, device))
        ++index;
    EXPECT_LT(index, 64u);
}

TEST(DisplayOnWine, WinesDriverAnswersNoBoardEscape) {
    platform::DisplayDevice device{};
    ASSERT_TRUE(display().enumDisplayDevice(0, device));
    platform::DeviceContext dc = display().createDC(device.deviceName);
    ASSERT_NE(dc, nullptr);
    namespace escape = kt::platform::escape;
    // The request is the subfunction's wire value followed by a zero word, 8 bytes in all, with a
    // reply buffer of the same size.
    uint32_t in[2] = {escape::wireValue(escape::BoardSubfunction::GetNumberOfChips), 0};
    uint32_t out[2] = {};
    // ExtEscape answers above zero for success, zero for an escape the driver does not implement
    // and below zero for an error, so both kinds of refusal pass here.
    EXPECT_LE(display().extEscape(dc, escape::kBoardEscape, sizeof in, in, sizeof out, out), 0);
    display().deleteDC(dc);
}

TEST(DisplaySettingsOnWine, TheCurrentModeIsTheXDisplays) {
    platform::DisplayDevice device{};
    ASSERT_TRUE(display().enumDisplayDevice(0, device));
    auto& displaySettings = *platform::ports().displaySettings;
    platform::DisplayModeRecord mode{};
    // The record carries its own size, as a Windows DEVMODE does, and it is filled in before each
    // call that takes the record.
    mode.size = settings::kDisplayModeRecordSize;
    ASSERT_TRUE(displaySettings.enumDisplaySettings(device.deviceName,
                                                    settings::kEnumCurrentSettings, mode, 0));
    EXPECT_EQ(mode.pelsWidth, 640u); // the session's Xvfb screen
    EXPECT_EQ(mode.pelsHeight, 480u);
    // The mask names the members that hold a value, so the width compared above counts only if its
    // bit is set.
    EXPECT_NE(mode.fields & settings::kFieldPelsWidth, 0u);

    platform::DisplayModeRecord first{};
    first.size = settings::kDisplayModeRecordSize;
    // Index 0 asks for the first entry of the mode list instead of the current mode, which shows
    // that the list is not empty.
    EXPECT_TRUE(
        displaySettings.enumDisplaySettings(device.deviceName, 0, first, settings::kRawMode));

    platform::DisplayModeRecord asked{};
    asked.size = settings::kDisplayModeRecordSize;
    // Only width and height are marked as given; the other members stay zero and unmarked, so they
    // make no request.
    asked.fields = settings::kFieldPelsWidth | settings::kFieldPelsHeight;
    asked.pelsWidth = mode.pelsWidth;
    asked.pelsHeight = mode.pelsHeight;
    // With kTest the system only says whether it would accept the mode. Asking for the size just
    // read makes success the expected answer and leaves the display alone.
    EXPECT_EQ(displaySettings.changeDisplaySettings(device.deviceName, asked, settings::kTest),
              settings::kChangeSuccessful);
}

TEST(DisplaySettingsOnWine, AnUnknownDeviceFails) {
    auto& displaySettings = *platform::ports().displaySettings;
    platform::DisplayModeRecord mode{};
    // The size is set as in the successful test, so the refusal comes from the device name and not
    // from an incomplete record.
    mode.size = settings::kDisplayModeRecordSize;
    EXPECT_FALSE(displaySettings.enumDisplaySettings("\\\\.\\DISPLAY99",
                                                     settings::kEnumCurrentSettings, mode, 0));
}

// The desktop-mode functions of the library on Wine's adapter: they need no
// board, so a context as on a stock adapter, on Wine's first display device,
// reaches the system's own display settings (zantInit makes none there).
class DesktopModesOnWine : public ::testing::Test {
protected:
    // The record is allocated with calloc so that each member not set here is zero or null, and
    // because zantTakedown later releases it like a context of the library's own. If the
    // enumeration fails, the test body is skipped but TearDown still runs, by which time context_
    // is already set.
    void SetUp() override {
        context_ = static_cast<ZantContextRecord*>(std::calloc(1, sizeof(ZantContextRecord)));
        ASSERT_TRUE(display().enumDisplayDevice(0, context_->device));
        context_->isStockAdapter = 1;
    }
    void TearDown() override { zantTakedown(context_); }

    ZantContext context_ = nullptr;
};

TEST_F(DesktopModesOnWine, TheCurrentModeIsTheXDisplays) {
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(
        zantGetSystemCurrentVideoMode(context_, ZANT_VIDEOOUT_PRIMARY, &width, &height, &refresh),
        ZANT_NO_ERROR);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    // Xvfb's modes have no refresh rate: Wine reports 0 ("the hardware's
    // default"), as Windows may.
    EXPECT_EQ(refresh, 0u);
}

TEST_F(DesktopModesOnWine, TheModeListHoldsTheCurrentModeAndEndsWithZeros) {
    // The library allocates the list and the caller owns it, hence the std::free at the end.
    ZantSystemVideoMode* modes = nullptr;
    ASSERT_EQ(zantGetSystemVideoModeList(context_, ZANT_VIDEOOUT_PRIMARY, &modes), ZANT_NO_ERROR);
    size_t count = 0;
    bool current = false;
    // A width of 0 marks the end of the list. The loop stops on that entry without counting it, so
    // count is both the number of modes and the index of the terminator checked below.
    for (; modes[count].width != 0; ++count)
        current = current || (modes[count].width == 640 && modes[count].height == 480);
    EXPECT_GT(count, 0u);
    EXPECT_TRUE(current);
    EXPECT_EQ(modes[count].height, 0u);
    EXPECT_EQ(modes[count].refresh, 0u);
    std::free(modes);
}

// Setting the mode the display has: tested, then applied, on the input
// desktop, and the caller's window station and desktop are back afterwards.
TEST_F(DesktopModesOnWine, SettingTheCurrentModeSucceedsAndRestoresTheSession) {
    // The mode is read first and then set unchanged, including the refresh rate of 0 that Wine
    // reports, so the test does not alter the screen that other tests measure.
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(
        zantGetSystemCurrentVideoMode(context_, ZANT_VIDEOOUT_PRIMARY, &width, &height, &refresh),
        ZANT_NO_ERROR);
    namespace testing = kt::platform::win32::testing;
    // The handles themselves are compared afterwards, not the objects' names: a second handle to
    // the same desktop would fail the test.
    void* const station = testing::currentWindowStation();
    void* const desktop = testing::currentThreadDesktop();
    EXPECT_EQ(
        zantSetSystemCurrentVideoMode(context_, ZANT_VIDEOOUT_PRIMARY, width, height, refresh),
        ZANT_NO_ERROR);
    EXPECT_EQ(testing::currentWindowStation(), station);
    EXPECT_EQ(testing::currentThreadDesktop(), desktop);
}

TEST_F(DesktopModesOnWine, AModeTheDisplayCannotShowFailsTheTest) {
    // No 640 by 480 screen offers 12345 by 67, so the call must fail. Reading the mode again below
    // shows that the refused request left the width as it was.
    EXPECT_EQ(zantSetSystemCurrentVideoMode(context_, ZANT_VIDEOOUT_PRIMARY, 12345, 67, 60),
              ZANT_INVALID_PARAMETER);
    uint32_t width = 0, height = 0, refresh = 0;
    ASSERT_EQ(
        zantGetSystemCurrentVideoMode(context_, ZANT_VIDEOOUT_PRIMARY, &width, &height, &refresh),
        ZANT_NO_ERROR);
    EXPECT_EQ(width, 640u);
}

// The fixture records only device 0 in the context, so a request for the secondary output has no
// head to go to and is refused as a bad parameter.
TEST_F(DesktopModesOnWine, WithoutASecondHeadTheSecondaryOutputIsRefused) {
    uint32_t width = 0, height = 0, refresh = 0;
    EXPECT_EQ(
        zantGetSystemCurrentVideoMode(context_, ZANT_VIDEOOUT_SECONDARY, &width, &height, &refresh),
        ZANT_INVALID_PARAMETER);
}

TEST(DeviceDriverOnWine, TheDeviceIsAbsent) {
    // A null handle is how the port reports that the device could not be opened.
    EXPECT_EQ(platform::ports().deviceDriver->openDevice("\\\\.\\KBOBX"), nullptr);
}

} // namespace
} // namespace kt::test
