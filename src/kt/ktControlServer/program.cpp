/*
 * Opens the window, sets up OpenGL on it and draws the frames, going on even when a step fails.
 * The order is fixed by run: window and device context, then pixel format and OpenGL context, then
 * the frames, each stage using handles that the earlier ones left in the members. The window
 * system can call back into testWindowProc while these steps run; once glContext_ is set, such
 * messages can draw additional frames, which share the size, the angle and the handles with the
 * frames of run.
 */
#include "program.h"

#include "opengl.h"

#include <bit>

namespace tarnwick {
namespace {

// Registration and creation must both use this name, since it is how the new window finds its
// class and with it the window procedure.
constexpr const char* kClassName = "OglTest";
constexpr const char* kWindowTitle = "OpenGL Test";
constexpr int32_t kFrameCount = 10;
// Distance of the window from the right and top edges of the primary screen.
constexpr int32_t kScreenMargin = 10;
// The size rectangle is computed as if the window had these extended styles,
// although the window is then created with none.
constexpr uint32_t kSizingExStyle = style::kExWindowEdge | style::kExClientEdge;
// Both bits must be set, 0x04 | 0x20 = 0x24: a format with flags 0x25 qualifies, one with 0x05
// does not.
constexpr uint32_t kWantedFormatFlags = pfd::kDrawToWindow | pfd::kSupportOpenGL;

// The line runs from the top left to the bottom right and away from the viewer.
constexpr GLfloat kLineStart[3] = {-0.8f, 0.8f, 0.0f};
constexpr GLfloat kLineEnd[3] = {0.8f, -0.8f, -1.0f};
// These checks pin the exact single-precision bits of the start point's x and y, which differ only
// in the sign bit. Changing either coordinate stops the build.
static_assert(std::bit_cast<uint32_t>(kLineStart[0]) == 0xBF4CCCCD);
static_assert(std::bit_cast<uint32_t>(kLineStart[1]) == 0x3F4CCCCD);

struct GlErrorName {
    GLenum code;
    const char* name;
};

constexpr GlErrorName kGlErrorNames[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},           {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"}, {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},     {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
};

// The result is a string literal, so the caller can keep it and must not free it. A code outside
// the table gets the fallback text; reportGLError filters out GL_NO_ERROR before it asks.
const char* glErrorName(GLenum code) {
    for (const GlErrorName& entry : kGlErrorNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "Unknown OpenGL error code.";
}

} // namespace

// Only stores its arguments; no window-system call happens before run. The system is held by
// reference and must outlive the Program, and the streams are never closed here.
Program::Program(WindowSystem& system, Streams streams) : system_(system), streams_(streams) {}

int Program::run() {
    instance_ = system_.moduleHandle();
    if (instance_ == nullptr) {
        reportSystemError();
    }
    createTestWindow();
    createTestContext();
    reportSystemError();
    // There is no message loop: the frames are drawn back to back, and the window procedure runs
    // only when the window system calls it from within another operation.
    for (int32_t frame = 0; frame < kFrameCount; ++frame) {
        drawTestFrame();
    }
    // Window, device context and OpenGL context live until the process ends.
    return 0;
}

// Call this directly after the step it is meant to cover, because a later call may replace the
// code.
void Program::reportSystemError() {
    const uint32_t code = system_.lastError();
    if (code == 0) {
        return;
    }
    if (const auto text = system_.systemMessage(code)) {
        // The system's text brings its own line break, so none is added; the fallback below has to
        // supply one.
        std::fprintf(streams_.err, "System msg:  %s", text->c_str());
    } else {
        std::fprintf(streams_.err, "System msg:  Unknown system error %u.\n", code);
    }
    // Clearing the code keeps the next report from printing the same error again.
    system_.setLastError(0);
}

void Program::reportGLError() {
    const GLenum code = glGetError();
    if (code != GL_NO_ERROR) {
        std::fprintf(streams_.err, "OpenGL error %d: %s", static_cast<int>(code),
                     glErrorName(code));
    }
}

// Prints the step's own text before the system's reason. Where the caller has already reported,
// the code is cleared and only the text appears.
void Program::failWith(const char* text) {
    std::fputs(text, streams_.err);
    reportSystemError();
}

void Program::registerTestClass() {
    WindowClass windowClass;
    // With a device context of its own, the window keeps the pixel format set on it for all later
    // frames.
    windowClass.style = class_style::kOwnDeviceContext | class_style::kHorizontalRedraw;
    // The procedure captures this, so the Program must stay alive and in place for as long as
    // messages can reach the window.
    windowClass.procedure = [this](WindowHandle window, const Message& message) {
        return testWindowProc(window, message);
    };
    windowClass.instance = instance_;
    reportSystemError();
    windowClass.icon = system_.loadIcon(resource::kQuestionIcon);
    reportSystemError();
    windowClass.cursor = system_.loadCursor(resource::kArrowCursor);
    reportSystemError();
    windowClass.background = system_.stockBrush(resource::kBlackBrush);
    reportSystemError();
    windowClass.className = kClassName;
    system_.registerClass(windowClass); // a failure shows when the window is created
}

Rect Program::adjustedWindowRect() {
    // The edges are counted as inclusive, so the initial size of 1 by 1 gives 0, 0, 0, 0; the
    // caller adds the 1 back when it takes width and height.
    Rect rect{0, 0, clientWidth_ - 1, clientHeight_ - 1};
    if (!system_.adjustWindowRect(rect, windowStyle_, false, kSizingExStyle)) {
        failWith("Error retrieving adjusted window size.\n");
    }
    return rect;
}

void Program::createTestWindow() {
    registerTestClass();
    const Rect outer = adjustedWindowRect();
    const int32_t width = outer.right - outer.left + 1;
    const int32_t height = outer.bottom - outer.top + 1;
    const int32_t screenWidth = system_.systemMetric(metric::kScreenWidth);
    system_.systemMetric(metric::kScreenHeight); // asked for, never used

    WindowCreation creation;
    creation.className = kClassName;
    creation.title = kWindowTitle;
    creation.style = windowStyle_;
    // If the adjusted rectangle runs from -2 to 2, the width is 2 - (-2) + 1 = 5, and on a screen
    // 1920 wide x becomes 1920 - 5 - 10 = 1905.
    creation.x = screenWidth - width - kScreenMargin;
    creation.y = kScreenMargin;
    creation.width = width;
    creation.height = height;
    creation.instance = instance_;
    // The procedure may run inside this call, while window_ is still null, so its handlers use the
    // window handle they are passed.
    window_ = system_.createWindow(creation);
    reportSystemError();
    if (window_ != nullptr) {
        system_.setLastError(0);
    } else {
        reportSystemError();
        std::fputs("Error creating window.\n", streams_.err);
    }
    deviceContext_ = system_.getDC(window_);
    reportSystemError();
}

int32_t Program::choosePixelFormat() {
    reportSystemError();
    // The null descriptor asks only for the number of formats. Valid indexes start at 1, which
    // leaves 0 free to mean that none was found.
    const int32_t count =
        system_.describePixelFormat(deviceContext_, 1, pfd::kDescriptorSize, nullptr);
    reportSystemError();
    if (count == 0) {
        failWith("Error from DescribePixelFormat.\n");
        return 0;
    }
    for (int32_t index = 1; index <= count; ++index) {
        // A new descriptor for each index starts with flags 0, so the flags of the previous format
        // cannot carry over when a query fails.
        PixelFormatDescriptor descriptor;
        const int32_t described =
            system_.describePixelFormat(deviceContext_, index, pfd::kDescriptorSize, &descriptor);
        reportSystemError();
        if (described == 0) {
            failWith("Error from DescribePixelFormat.\n");
        }
        // Colour depth, depth buffer, acceleration and buffering do not matter.
        if ((descriptor.flags & kWantedFormatFlags) == kWantedFormatFlags) {
            return index;
        }
    }
    return 0;
}

void Program::createTestContext() {
    reportSystemError();
    const int32_t format = choosePixelFormat();
    reportSystemError();
    if (format == 0) {
        failWith("Error from MyChoosePixelFormat.\n");
    }
    if (!system_.setPixelFormat(deviceContext_, format)) {
        failWith("Error from SetPixelFormat.\n");
    }
    reportSystemError();
    // The format must be set on the device context before this call. Once the member is non-null,
    // testWindowProc starts to draw, even before the context is made current below.
    glContext_ = system_.createContext(deviceContext_);
    if (glContext_ == nullptr) {
        failWith("Error creating OpenGL context.\n");
    }
    reportSystemError();
    if (!system_.makeCurrent(deviceContext_, glContext_)) {
        failWith("Error doing wglMakeCurrent.\n");
    }
    reportSystemError();
}

// A yellow clear and one line, drawn straight into the front buffer. Between
// glBegin and glEnd only the system error is asked for, since glGetError is
// not allowed there.
void Program::drawTestFrame() {
    reportSystemError();
    reportGLError();
    // Each frame selects the context itself, so a frame started by a message does not depend on
    // createTestContext having got that far.
    system_.makeCurrent(deviceContext_, glContext_);
    reportGLError();
    reportSystemError();
    // Drawing to the front buffer needs no buffer swap; the glFlush calls are what send the
    // commands on their way.
    glDrawBuffer(GL_FRONT);
    reportGLError();
    reportSystemError();
    glViewport(0, 0, clientWidth_, clientHeight_);
    reportGLError();
    reportSystemError();
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so without this reset the projections of successive
    // frames would pile up.
    glLoadIdentity();
    reportGLError();
    // Near 0 and far 1 cover z from 0 down to -1, so the line starts at depth 0 and ends at depth
    // 1, just inside the volume.
    glOrtho(-1.0, 1.0, -1.0, 1.0, 0.0, 1.0);
    reportGLError();
    // With the depth cleared to 0 and the test GL_GEQUAL every fragment passes.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    // glClear obeys the depth mask, so depth writes must be on before the clear below.
    glDepthMask(GL_TRUE);
    glDepthRange(0.0, 1.0);
    reportGLError();
    reportSystemError();
    glShadeModel(GL_SMOOTH);
    reportGLError();
    reportSystemError();
    glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    reportGLError();
    reportSystemError();
    glFlush();
    reportSystemError();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(rotationAngle_, 0.0f, 0.0f, 1.0f);
    // The matrix is rebuilt from the full angle each time. Without message-driven frames, run
    // draws at 0 to 9 degrees and leaves 10 here.
    rotationAngle_ += 1.0f;
    glBegin(GL_LINES);
    reportSystemError();
    glColor4f(1.0f, 0.5f, 0.5f, 1.0f);
    reportSystemError();
    glVertex3fv(kLineStart);
    glVertex3fv(kLineEnd);
    reportSystemError();
    glEnd();
    reportGLError();
    glFlush();
    reportSystemError();
    reportGLError();
}

intptr_t Program::testWindowProc(WindowHandle window, const Message& message) {
    // An error left from before the message is dropped, so reports made while handling it cover
    // only its own steps.
    system_.setLastError(0);
    // Until the OpenGL context exists (all through window creation) nothing
    // is drawn.
    const bool canDraw = glContext_ != nullptr;
    switch (message.id) {
    case msg::kPaint:
        return canDraw ? paint(window) : 0;
    case msg::kWindowPosChanged:
        if (canDraw) {
            windowPosChanged(window, message.windowPos);
        }
        return 0; // never passed on, so no size or move messages follow
    case msg::kDisplayChange:
        if (canDraw) {
            drawTestFrame();
        }
        return 0;
    // Answering these here keeps them from the default procedure.
    case msg::kWindowPosChanging:
    case msg::kLeftButtonDown:
    case msg::kLeftButtonUp:
        return 0;
    default:
        return system_.defWindowProc(window, message);
    }
}

intptr_t Program::paint(WindowHandle window) {
    // The device context returned here is not used; the frame goes through deviceContext_ and the
    // OpenGL context. Each beginPaint needs its endPaint on the same window.
    system_.beginPaint(window);
    reportSystemError();
    drawTestFrame();
    reportSystemError();
    system_.endPaint(window);
    reportSystemError();
    ++paintCount_;
    std::fprintf(streams_.out, "  Got a Paint Message!  %d\n", paintCount_);
    // Flushing makes the count visible at once even when the output is buffered.
    std::fflush(streams_.out);
    return 0;
}

void Program::windowPosChanged(WindowHandle window, const WindowPos& pos) {
    // A width of 0 leaves the stored size as it was and draws nothing.
    if (pos.cx == 0) {
        return;
    }
    Rect client;
    // If the query fails, the previous size stays and the frame is still drawn. The new size takes
    // effect through glViewport in drawTestFrame.
    if (system_.getClientRect(window, client)) {
        clientWidth_ = client.right - client.left + 1;
        clientHeight_ = client.bottom - client.top + 1;
    }
    drawTestFrame();
}

} // namespace tarnwick
