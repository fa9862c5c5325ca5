// Tarnwick run as the board library runs it: a separate process, once on a
// working (virtual) display and once with none.
#include "child_process.h"
#include "screen_observer.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarnwick::testing {
namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr uint32_t kLineColour = 0xFF8080; // (1.0, 0.5, 0.5)

bool nearColour(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 1) {
            return false;
        }
    }
    return true;
}

// Command lines that must change nothing. One names another display: if the
// program took it, its output would differ.
std::vector<std::vector<std::string>> commandLines(const std::string& otherDisplay) {
    return {{}, {"-display", otherDisplay}, {"--help", "one", "two words"}};
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "]";
    }
    return text;
}

class TarnwickProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = std::make_unique<XvfbServer>(kScreenWidth, kScreenHeight);
    }
    static void TearDownTestSuite() { xvfb_.reset(); }

    static std::unique_ptr<XvfbServer> xvfb_;
};

std::unique_ptr<XvfbServer> TarnwickProcess::xvfb_;

// The window is looked at while the program exits, before the system takes it
// down: its place and size, and the pixel the program drew on the screen.
TEST_F(TarnwickProcess, OnAWorkingDisplayDrawsItsWindowTopRightAndReportsNothing) {
    for (const auto& args : commandLines(":9999")) {
        SCOPED_TRACE(joined(args));
        ScreenObserver screen(xvfb_->displayName());
        std::optional<WindowInfo> window;
        std::vector<uint32_t> pixels;
        const ProcessResult result = runProcess(
            TARNWICK_PATH, args, environmentWith({"DISPLAY=" + xvfb_->displayName()}), [&] {
                window = screen.findWindow("OpenGL Test");
                if (window) {
                    for (int y = 0; y < window->height; ++y)
                        for (int x = 0; x < window->width; ++x)
                            pixels.push_back(screen.screenPixel(window->x + x, window->y + y));
                }
            });

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, ""); // the only exposure comes before the context
        ASSERT_TRUE(window.has_value());
        // The rectangle the Win32 layer gives: the 1 x 1 client with the
        // client edge's 2 pixels on every side, 10 from the top right corner.
        EXPECT_EQ(window->x, kScreenWidth - 5 - 10);
        EXPECT_EQ(window->y, 10);
        EXPECT_EQ(window->width, 5);
        EXPECT_EQ(window->height, 5);
        EXPECT_TRUE(window->viewable);
        EXPECT_TRUE(window->overrideRedirect);
        // The viewport is the 1 x 1 client the program asked for, or the
        // client area once the window's size has reached it: either way the
        // line covers a pixel of the window.
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(),
                                [](uint32_t pixel) { return nearColour(pixel, kLineColour); }));
    }
}

TEST_F(TarnwickProcess, WithoutADisplayReportsEachFailureInOrderAndExitsZero) {
    const std::string invalidHandle = "System msg:  The handle is invalid.\n";
    std::string expected = "System msg:  No X display is named: DISPLAY is not set.\n"
                           "Error creating window.\n"
                           "System msg:  Invalid window handle.\n" // GetDC without a window
                           + invalidHandle +                       // counting pixel formats
                           "Error from DescribePixelFormat.\n"
                           "Error from MyChoosePixelFormat.\n"
                           "Error from SetPixelFormat.\n" +
                           invalidHandle + "Error creating OpenGL context.\n" + invalidHandle +
                           "Error doing wglMakeCurrent.\n" + invalidHandle;
    for (int frame = 0; frame < 10; ++frame) {
        expected += invalidHandle; // each frame's wglMakeCurrent
    }

    for (const auto& args : commandLines(xvfb_->displayName())) {
        SCOPED_TRACE(joined(args));
        const ProcessResult result = runProcess(TARNWICK_PATH, args, environmentWith({}));

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.out, "");
    }
}

// An X server without the GLX extension: the window is made, every OpenGL
// step fails with its report, and the program still exits 0.
TEST(TarnwickWithoutGlx, ReportsEachOpenGLFailureInOrderAndExitsZero) {
    XvfbServer noGlx(kScreenWidth, kScreenHeight, {"-extension", "GLX"});
    const std::string invalidHandle = "System msg:  The handle is invalid.\n";
    const std::string invalidFormat = "System msg:  The pixel format is invalid.\n";
    std::string expected = "System msg:  The X display does not offer OpenGL (no GLX extension).\n"
                           "Error from DescribePixelFormat.\n"
                           "Error from MyChoosePixelFormat.\n"
                           "Error from SetPixelFormat.\n" +
                           invalidFormat + "Error creating OpenGL context.\n" + invalidFormat +
                           "Error doing wglMakeCurrent.\n" + invalidHandle;
    for (int frame = 0; frame < 10; ++frame) {
        expected += invalidHandle; // each frame's wglMakeCurrent
    }
    const ProcessResult result =
        runProcess(TARNWICK_PATH, {}, environmentWith({"DISPLAY=" + noGlx.displayName()}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.out, "");
}

} // namespace
} // namespace tarnwick::testing
