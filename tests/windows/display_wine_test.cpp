// Display devices and display settings under Wine: Wine's own adapter is no
// board, so the library opens no context; the display-settings port reads
// and tests the X display's mode.
#include "kt/zant.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace kt::test {
namespace {

namespace settings = kt::platform::settings;

platform::DisplayPort& display() {
    return *platform::ports().display;
}

TEST(DisplayOnWine, WinesAdapterIsEnumeratedButIsNoBoard) {
    platform::DisplayDevice device{};
    ASSERT_TRUE(display().enumDisplayDevice(0, device));
    EXPECT_EQ(std::string(device.deviceName).rfind("\\\\.\\DISPLAY", 0), 0u) << device.deviceName;
    EXPECT_EQ(zantInit(), nullptr) << "adapter " << device.deviceString;
    EXPECT_EQ(zantInitDisplay(nullptr), nullptr);
}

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
    uint32_t in[2] = {0x8000000A, 0}; // the number of chips
    uint32_t out[2] = {};
    EXPECT_LE(display().extEscape(dc, 0x6000060, sizeof in, in, sizeof out, out), 0);
    display().deleteDC(dc);
}

TEST(DisplaySettingsOnWine, TheCurrentModeIsTheXDisplays) {
    platform::DisplayDevice device{};
    ASSERT_TRUE(display().enumDisplayDevice(0, device));
    auto& displaySettings = *platform::ports().displaySettings;
    platform::DisplayModeRecord mode{};
    mode.size = settings::kDisplayModeRecordSize;
    ASSERT_TRUE(displaySettings.enumDisplaySettings(device.deviceName,
                                                    settings::kEnumCurrentSettings, mode, 0));
    EXPECT_EQ(mode.pelsWidth, 640u); // the session's Xvfb screen
    EXPECT_EQ(mode.pelsHeight, 480u);
    EXPECT_NE(mode.fields & settings::kFieldPelsWidth, 0u);

    platform::DisplayModeRecord first{};
    first.size = settings::kDisplayModeRecordSize;
    EXPECT_TRUE(
        displaySettings.enumDisplaySettings(device.deviceName, 0, first, settings::kRawMode));

    platform::DisplayModeRecord asked{};
    asked.size = settings::kDisplayModeRecordSize;
    asked.fields = settings::kFieldPelsWidth | settings::kFieldPelsHeight;
    asked.pelsWidth = mode.pelsWidth;
    asked.pelsHeight = mode.pelsHeight;
    EXPECT_EQ(displaySettings.changeDisplaySettings(device.deviceName, asked, settings::kTest),
              settings::kChangeSuccessful);
}

TEST(DisplaySettingsOnWine, AnUnknownDeviceFails) {
    auto& displaySettings = *platform::ports().displaySettings;
    platform::DisplayModeRecord mode{};
    mode.size = settings::kDisplayModeRecordSize;
    EXPECT_FALSE(displaySettings.enumDisplaySettings("\\\\.\\DISPLAY99",
                                                     settings::kEnumCurrentSettings, mode, 0));
}

TEST(DeviceDriverOnWine, TheDeviceIsAbsent) {
    EXPECT_EQ(platform::ports().deviceDriver->openDevice("\\\\.\\KBOBX"), nullptr);
}

} // namespace
} // namespace kt::test
