// The window-station and input-desktop switch under Wine: entered and put
// back around a call, and the cleanup program started on the interactive
// desktop from its place below Wine's Program Files folder.
#include "kt/zant.h"
#include "kt/zant/cleanup_launch.h"
#include "kt/zant/interactive_desktop.h"
#include "platform/win32/testing/win32_testing.h"
#include "seam/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace kt::test {
namespace {

namespace testing = kt::platform::win32::testing;

struct Session {
    void* station = testing::currentWindowStation();
    void* desktop = testing::currentThreadDesktop();
};

void expectRestored(const Session& before) {
    EXPECT_EQ(testing::currentWindowStation(), before.station);
    EXPECT_EQ(testing::currentThreadDesktop(), before.desktop);
}

TEST(InteractiveDesktopOnWine, EntersWinSta0AndTheInputDesktopThenRestores) {
    const Session before;
    ASSERT_NE(before.station, nullptr);
    ASSERT_NE(before.desktop, nullptr);
    {
        kt::zant::InteractiveDesktop interactive;
        ASSERT_TRUE(interactive.entered());
        // Handles of their own, opened for the call.
        EXPECT_NE(testing::currentWindowStation(), before.station);
        EXPECT_NE(testing::currentThreadDesktop(), before.desktop);
        EXPECT_EQ(testing::objectName(testing::currentWindowStation()), "WinSta0");
        EXPECT_EQ(testing::objectName(testing::currentThreadDesktop()), "Default");
    }
    expectRestored(before);
}

// The cleanup program's place in Wine's Program Files folder.
std::string cleanupProgramPath() {
    char folder[platform::shell::kMaxPath] = {};
    EXPECT_EQ(platform::ports().shell->folderPath(platform::shell::kProgramFilesFolder,
                                                  platform::shell::kCurrentPath, folder),
              platform::shell::kOk);
    return std::string(folder) + kt::zant::kCleanupProgramTail;
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('\\'));
}

TEST(CleanupProgramOnWine, TheProgramFilesFolderIsWines) {
    EXPECT_EQ(cleanupProgramPath(),
              "C:\\Program Files\\Brenmoor\\Corvalt\\ktControl\\Server\\Tarnwick.exe");
}

// A stand-in for Tarnwick that writes where it ran (cleanup_probe.cpp).
TEST(CleanupProgramOnWine, RunsOnTheInteractiveDesktopAndRestores) {
    const std::string program = cleanupProgramPath();
    const std::string report = folderOf(program) + "\\probe.txt";
    ASSERT_TRUE(testing::createDirectories(folderOf(program)));
    ASSERT_TRUE(testing::copyFile(testing::programFolder() + "\\cleanup_probe.exe", program));
    ASSERT_TRUE(testing::deleteFile(report));
    const Session before;

    EXPECT_EQ(kt::zant::runCleanupProgram(), ZANT_NO_ERROR);

    expectRestored(before);
    std::string ranOn;
    ASSERT_TRUE(testing::readFile(report, ranOn)) << "the program did not run";
    EXPECT_EQ(ranOn, "WinSta0\\Default");
    testing::deleteFile(report);
    testing::deleteFile(program);
}

TEST(CleanupProgramOnWine, AMissingProgramIsDeviceNotFoundAndRestores) {
    ASSERT_TRUE(testing::deleteFile(cleanupProgramPath()));
    const Session before;
    EXPECT_EQ(kt::zant::runCleanupProgram(), ZANT_DEVICE_NOT_FOUND);
    expectRestored(before);
}

} // namespace
} // namespace kt::test
