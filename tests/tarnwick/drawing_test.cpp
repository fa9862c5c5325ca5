// The program driven step by step inside this process, over the X11 layer on
// a private virtual display, with the pixels it draws read back.
#include "captured_output.h"
#include "opengl.h"
#include "platform/x11/window/xlib_window_system.h"
#include "program.h"
#include "screen_observer.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace tarnwick::testing {
namespace {

constexpr const char* kTitle = "OpenGL Test";
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kLineColour = 0xFF8080; // (1.0, 0.5, 0.5)
// The frames are driven on a drawable of this many pixels a side.
constexpr int kSide = 400;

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

using kt::test::CapturedOutput;

// The front buffer of the current context, in GL's orientation (row 0 at the
// bottom).
class FrontBuffer {
public:
    explicit FrontBuffer(int side) : side_(side), rgb_(static_cast<size_t>(side * side * 3)) {
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
    }

    uint32_t at(int x, int y) const {
        const size_t i = static_cast<size_t>((y * side_ + x) * 3);
        return uint32_t{rgb_[i]} << 16 | uint32_t{rgb_[i + 1]} << 8 | rgb_[i + 2];
    }

    // Colour at polar coordinates about (centre, centre), angle in degrees.
    uint32_t atPolar(double centre, double radius, double degrees) const {
        const double radians = degrees * std::numbers::pi / 180.0;
        return at(static_cast<int>(std::floor(centre + radius * std::cos(radians))),
                  static_cast<int>(std::floor(centre + radius * std::sin(radians))));
    }

    // Where the line crosses the circle of this radius, searched within
    // +-10 degrees of a direction: the mean direction of the line's pixels.
    std::optional<double> lineDirectionNear(double centre, double radius, double degrees) const {
        double sum = 0.0;
        int hits = 0;
        for (double d = degrees - 10.0; d <= degrees + 10.0; d += 0.02) {
            if (nearColour(atPolar(centre, radius, d), kLineColour)) {
                sum += d;
                ++hits;
            }
        }
        return hits > 0 ? std::optional(sum / hits) : std::nullopt;
    }

private:
    int side_;
    std::vector<unsigned char> rgb_;
};

class TarnwickOnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<XvfbServer>(640, 480); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    XlibWindowSystem::Options options() const { return {xvfb_->displayName(), {}}; }

    static std::unique_ptr<XvfbServer> xvfb_;
};

std::unique_ptr<XvfbServer> TarnwickOnDisplay::xvfb_;

// The viewport follows a position change that arrives while the context
// exists, and every frame turns the line by one more degree: its end points,
// at 135 and -45 degrees unrotated, are found where frame k puts them.
TEST_F(TarnwickOnDisplay, FramesClearToYellowAndTurnTheLineOneDegreeEach) {
    XlibWindowSystem system(options());
    CapturedOutput output;
    Program program(system, output.streams());
    ScreenObserver screen(xvfb_->displayName());

    program.createTestWindow();
    const auto created = screen.findWindow(kTitle);
    ASSERT_TRUE(created.has_value());
    screen.placeWindow(created->id, 100, 50, kSide, kSide);
    program.createTestContext();
    ASSERT_NE(program.glContext(), nullptr);
    EXPECT_EQ(program.viewportWidth(), 1); // the resize came before the context

    const auto window = screen.findWindow(kTitle);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->width, kSide);
    // A move keeps the window's contents, so it brings no exposure: only the
    // position change reaches the program, during its next system call.
    screen.placeWindow(window->id, 110, 50, kSide, kSide);
    system.makeCurrent(program.deviceContext(), program.glContext());
    ASSERT_EQ(program.viewportWidth(), kSide + 1);
    ASSERT_EQ(program.viewportHeight(), kSide + 1);

    const double centre = (kSide + 1) / 2.0;
    const double radius = 0.9 * centre;
    for (int angle = 0; angle < 10; ++angle) {
        SCOPED_TRACE("frame at " + std::to_string(angle) + " degrees");
        if (angle > 0) {
            program.drawTestFrame();
        }
        const FrontBuffer frame(kSide);
        EXPECT_TRUE(nearColour(frame.at(2, 2), kYellow)) << std::hex << frame.at(2, 2);
        EXPECT_TRUE(nearColour(frame.at(kSide - 3, kSide - 3), kYellow));
        EXPECT_TRUE(nearColour(frame.atPolar(centre, radius, 45.0 + angle), kYellow));
        for (const double end : {135.0, -45.0}) {
            const auto direction = frame.lineDirectionNear(centre, radius, end + angle);
            ASSERT_TRUE(direction.has_value());
            EXPECT_NEAR(*direction - end, angle, 0.3);
        }
    }
    EXPECT_EQ(program.rotationAngle(), 10.0f);
    EXPECT_EQ(output.err(), "");
    EXPECT_EQ(output.out(), "");
}

// Pixel formats are described when asked for, each once: asking in any
// order gives the answers asking in order gives.
TEST_F(TarnwickOnDisplay, PixelFormatsAreDescribedOnDemandAlike) {
    XlibWindowSystem inOrder(options());
    XlibWindowSystem backwards(options());
    CapturedOutput output;
    Program first(inOrder, output.streams());
    Program second(backwards, output.streams());
    first.createTestWindow();
    second.createTestWindow();
    const int32_t count = inOrder.describePixelFormat(first.deviceContext(), 1, 4, nullptr);
    ASSERT_GT(count, 0);
    ASSERT_EQ(backwards.describePixelFormat(second.deviceContext(), 1, 4, nullptr), count);
    std::vector<uint32_t> flags(size_t(count) + 1);
    for (int32_t index = 1; index <= count; ++index) {
        PixelFormatDescriptor descriptor;
        ASSERT_EQ(inOrder.describePixelFormat(first.deviceContext(), index, 4, &descriptor), count);
        flags[size_t(index)] = descriptor.flags;
    }
    for (int32_t index = count; index >= 1; --index) {
        for (int asked = 0; asked < 2; ++asked) {
            PixelFormatDescriptor descriptor;
            ASSERT_EQ(backwards.describePixelFormat(second.deviceContext(), index, 4, &descriptor),
                      count);
            EXPECT_EQ(descriptor.flags, flags[size_t(index)]) << index;
        }
    }
    PixelFormatDescriptor beyond;
    EXPECT_EQ(backwards.describePixelFormat(second.deviceContext(), count + 1, 4, &beyond), 0);
}

TEST_F(TarnwickOnDisplay, AnExposureWhileTheContextExistsIsPaintedAndCounted) {
    XlibWindowSystem system(options());
    CapturedOutput output;
    Program program(system, output.streams());
    ScreenObserver screen(xvfb_->displayName());
    program.createTestWindow();
    program.createTestContext();
    const auto window = screen.findWindow(kTitle);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(output.out(), ""); // the exposures of window creation came first

    screen.exposeWindow(window->id); // clears the window to its black background
    screen.exposeWindow(window->id);
    system.makeCurrent(program.deviceContext(), program.glContext());

    EXPECT_EQ(output.out(), "  Got a Paint Message!  1\n  Got a Paint Message!  2\n");
    EXPECT_EQ(program.paintCount(), 2);
    EXPECT_EQ(program.rotationAngle(), 2.0f); // each paint draws a frame
    // The frames drew the line across the window: some pixel of it has its colour.
    bool lineShows = false;
    for (int y = 0; y < window->height; ++y)
        for (int x = 0; x < window->width; ++x)
            lineShows = lineShows ||
                        nearColour(screen.screenPixel(window->x + x, window->y + y), kLineColour);
    EXPECT_TRUE(lineShows);
    EXPECT_EQ(output.err(), "");
}

TEST_F(TarnwickOnDisplay, GlErrorsAreReportedByNameOnOneLine) {
    XlibWindowSystem system(options());
    CapturedOutput output;
    Program program(system, output.streams());
    program.createTestWindow();
    program.createTestContext();
    ASSERT_EQ(output.err(), "");

    struct Case {
        void (*provoke)();
        const char* report;
    };
    const Case cases[] = {
        {[] { glEnable(0xFFFF); }, "OpenGL error 1280: GL_INVALID_ENUM"},
        {[] { glLineWidth(-1.0f); }, "OpenGL error 1281: GL_INVALID_VALUE"},
        {[] { glEnd(); }, "OpenGL error 1282: GL_INVALID_OPERATION"},
        {[] {
             GLint depth = 0;
             glMatrixMode(GL_PROJECTION);
             glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &depth);
             for (GLint i = 0; i < depth; ++i) {
                 glPushMatrix();
             }
         },
         "OpenGL error 1283: GL_STACK_OVERFLOW"},
        {[] {
             glMatrixMode(GL_MODELVIEW);
             glPopMatrix();
         },
         "OpenGL error 1284: GL_STACK_UNDERFLOW"},
    };
    std::string expected;
    for (const Case& c : cases) {
        c.provoke();
        program.reportGLError();
        expected += c.report;
    }
    program.reportGLError(); // nothing is pending any more
    EXPECT_EQ(output.err(), expected);
}

// With no pixel format for an OpenGL window every later step fails and says
// so, in order; the frames are still attempted and the run still answers 0.
TEST_F(TarnwickOnDisplay, WithoutAnOpenGLWindowFormatEachStepReportsItsFailure) {
    const std::string invalidFormat = "System msg:  The pixel format is invalid.\n";
    const std::string invalidHandle = "System msg:  The handle is invalid.\n";
    std::string steps = "Error from MyChoosePixelFormat.\n"
                        "Error from SetPixelFormat.\n" +
                        invalidFormat + "Error creating OpenGL context.\n" + invalidFormat +
                        "Error doing wglMakeCurrent.\n" + invalidHandle;
    for (int frame = 0; frame < 10; ++frame) {
        steps += invalidHandle; // each frame's wglMakeCurrent
    }

    struct Case {
        const char* name;
        bool (*offer)(const PixelFormatDescriptor&);
        std::string expected;
    };
    const Case cases[] = {
        {"no pixel formats at all", [](const PixelFormatDescriptor&) { return false; },
         "Error from DescribePixelFormat.\n" + steps},
        {"only formats that cannot draw to a window",
         [](const PixelFormatDescriptor& format) {
             return (format.flags & pfd::kDrawToWindow) == 0;
         },
         steps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XlibWindowSystem system({xvfb_->displayName(), c.offer});
        CapturedOutput output;
        Program program(system, output.streams());

        EXPECT_EQ(program.run(), 0);
        EXPECT_EQ(output.err(), c.expected);
        EXPECT_EQ(output.out(), "");
        EXPECT_EQ(program.rotationAngle(), 10.0f);
    }
}

} // namespace
} // namespace tarnwick::testing
