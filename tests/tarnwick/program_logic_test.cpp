// Tarnwick's logic against a recording window system and a recording OpenGL:
// what it asks of the system when it makes its window, the two window errors
// it prints, each row of its window procedure, and where the system-error (S)
// and OpenGL-error (G) reports stand within a frame. This executable links no
// OpenGL library: the gl* functions below stand in for it and log each call.
#include "captured_output.h"
#include "opengl.h"
#include "program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every call the program makes, in order: "S" for each look at the last
// system error, "G" for each glGetError, the name for anything else.
std::vector<std::string> calls;

} // namespace

extern "C" {
// Logs the look and answers that there is no error, so no OpenGL error text is expected in any
// test here.
GLenum APIENTRY glGetError() {
    calls.push_back("G");
    return GL_NO_ERROR;
}
// Name, C linkage and calling convention must agree with the declarations in the OpenGL header for
// the linker to bind the program's calls here. The arguments are dropped: the tests compare the
// order of calls, not their values.
void APIENTRY glDrawBuffer(GLenum) {
    calls.push_back("glDrawBuffer");
}
void APIENTRY glViewport(GLint, GLint, GLsizei, GLsizei) {
    calls.push_back("glViewport");
}
void APIENTRY glMatrixMode(GLenum) {
    calls.push_back("glMatrixMode");
}
void APIENTRY glLoadIdentity() {
    calls.push_back("glLoadIdentity");
}
void APIENTRY glOrtho(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {
    calls.push_back("glOrtho");
}
void APIENTRY glEnable(GLenum) {
    calls.push_back("glEnable");
}
void APIENTRY glDepthFunc(GLenum) {
    calls.push_back("glDepthFunc");
}
void APIENTRY glDepthMask(GLboolean) {
    calls.push_back("glDepthMask");
}
void APIENTRY glDepthRange(GLclampd, GLclampd) {
    calls.push_back("glDepthRange");
}
void APIENTRY glShadeModel(GLenum) {
    calls.push_back("glShadeModel");
}
void APIENTRY glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) {
    calls.push_back("glClearColor");
}
void APIENTRY glClearDepth(GLclampd) {
    calls.push_back("glClearDepth");
}
void APIENTRY glClear(GLbitfield) {
    calls.push_back("glClear");
}
void APIENTRY glFlush() {
    calls.push_back("glFlush");
}
void APIENTRY glRotatef(GLfloat, GLfloat, GLfloat, GLfloat) {
    calls.push_back("glRotatef");
}
void APIENTRY glBegin(GLenum) {
    calls.push_back("glBegin");
}
void APIENTRY glColor4f(GLfloat, GLfloat, GLfloat, GLfloat) {
    calls.push_back("glColor4f");
}
void APIENTRY glVertex3fv(const GLfloat*) {
    calls.push_back("glVertex3fv");
}
void APIENTRY glEnd() {
    calls.push_back("glEnd");
}
} // extern "C"

namespace tarnwick::testing {
namespace {

// Makes a non-null pointer out of a plain number. It points at nothing, so it may be compared and
// passed on but never dereferenced.
template <typename T> T* fakeHandle(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

constexpr int32_t kScreenWidth = 1280;
// Differs from the 0 expected for handled messages, so a result of 77 shows that the default
// procedure's answer was handed back.
constexpr intptr_t kDefaultAnswer = 77;

// A window system that records what it is asked and answers as set up.
class RecordingSystem final : public WindowSystem {
public:
    // The two switches are set before the program is called. A failing call also leaves its own
    // code in lastErrorCode, where the program finds it for its report.
    bool adjustFails = false;
    bool createFails = false;
    uint32_t lastErrorCode = 0;

    WindowClass registered;
    uint32_t iconId = 0, cursorId = 0;
    // Starts at a value the test does not expect, as does adjustHasMenu below, so a call that was
    // never made cannot pass for a correct one.
    int32_t brushId = -1;
    uint32_t adjustStyle = 0, adjustExStyle = 0;
    bool adjustHasMenu = true;
    WindowCreation created;
    int beginPaints = 0, endPaints = 0, defaults = 0;

    InstanceHandle moduleHandle() override { return fakeHandle<InstanceTag>(0x10); }
    IconHandle loadIcon(uint32_t id) override {
        iconId = id;
        return fakeHandle<IconTag>(0x20);
    }
    CursorHandle loadCursor(uint32_t id) override {
        cursorId = id;
        return fakeHandle<CursorTag>(0x30);
    }
    BrushHandle stockBrush(int32_t id) override {
        brushId = id;
        return fakeHandle<BrushTag>(0x40);
    }
    uint16_t registerClass(const WindowClass& windowClass) override {
        registered = windowClass;
        return 1;
    }
    bool adjustWindowRect(Rect& rect, uint32_t style, bool hasMenu, uint32_t exStyle) override {
        adjustStyle = style;
        adjustHasMenu = hasMenu;
        adjustExStyle = exStyle;
        // On failure the rectangle stays as it came in, and code 87 turns up in the report as
        // "failure 87".
        if (adjustFails) {
            lastErrorCode = 87;
            return false;
        }
        // Grows the rectangle by 2 on every side, so a width of 1 becomes 1 + 2 + 2 = 5.
        rect = {rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2};
        return true;
    }
    // Any metric but the screen width answers 1024. A program that asked for the wrong one would
    // place its window at x = 1024 - 5 - 10 = 1009 instead of 1265.
    int32_t systemMetric(int32_t index) override {
        return index == metric::kScreenWidth ? kScreenWidth : 1024;
    }
    WindowHandle createWindow(const WindowCreation& creation) override {
        // Recorded before the failure switch is looked at, so the request can be inspected in
        // either case.
        created = creation;
        if (createFails) {
            lastErrorCode = 1400;
            return nullptr;
        }
        return fakeHandle<WindowTag>(0x50);
    }
    DeviceContext getDC(WindowHandle) override { return fakeHandle<DeviceContextTag>(0x60); }
    // There is a single format and it has both needed flags, so the program's choice finds a match
    // at index 1. With a null descriptor the same 1 serves as the count.
    int32_t describePixelFormat(DeviceContext, int32_t, uint32_t,
                                PixelFormatDescriptor* descriptor) override {
        if (descriptor != nullptr)
            descriptor->flags = pfd::kDrawToWindow | pfd::kSupportOpenGL;
        return 1;
    }
    bool setPixelFormat(DeviceContext, int32_t) override { return true; }
    GlContext createContext(DeviceContext) override { return fakeHandle<GlContextTag>(0x70); }
    bool makeCurrent(DeviceContext, GlContext) override {
        // Logged under its Win32 name, the one used in the table of frame steps.
        calls.push_back("wglMakeCurrent");
        return true;
    }
    DeviceContext beginPaint(WindowHandle) override {
        ++beginPaints;
        return fakeHandle<DeviceContextTag>(0x60);
    }
    bool endPaint(WindowHandle) override {
        ++endPaints;
        return true;
    }
    bool getClientRect(WindowHandle, Rect& rect) override {
        // After a position change the window procedure test expects a viewport height of 100, one
        // more than the bottom edge given here.
        rect = {0, 0, 199, 99};
        return true;
    }
    intptr_t defWindowProc(WindowHandle, const Message&) override {
        ++defaults;
        return kDefaultAnswer;
    }
    // Reading the code does not clear it; that takes a call to setLastError.
    uint32_t lastError() override {
        calls.push_back("S");
        return lastErrorCode;
    }
    // Not logged, so clearing the error leaves no entry among the calls that the frame test
    // compares.
    void setLastError(uint32_t code) override { lastErrorCode = code; }
    // The text brings its own newline, so the expected reports have a single line break after the
    // number.
    std::optional<std::string> systemMessage(uint32_t code) override {
        return "failure " + std::to_string(code) + "\n";
    }
};

using kt::test::CapturedOutput;

// Goes through the whole of run() against a system where every step succeeds, then compares the
// recorded requests. The empty error output at the end shows that no step along the way reported a
// failure.
TEST(TarnwickLogic, TheWindowIsAskedForWithItsClassStylesAndPlace) {
    RecordingSystem system;
    CapturedOutput output;
    Program program(system, output.streams());
    EXPECT_EQ(program.run(), 0);

    const WindowClass& windowClass = system.registered;
    EXPECT_EQ(windowClass.style, 0x22u); // CS_OWNDC | CS_HREDRAW
    EXPECT_STREQ(windowClass.className, "OglTest");
    EXPECT_EQ(windowClass.classExtraBytes, 0);
    EXPECT_EQ(windowClass.windowExtraBytes, 0);
    EXPECT_EQ(windowClass.instance, fakeHandle<InstanceTag>(0x10));
    EXPECT_EQ(windowClass.menuName, nullptr);
    EXPECT_EQ(system.iconId, 0x7F02u);   // IDI_QUESTION
    EXPECT_EQ(system.cursorId, 0x7F00u); // IDC_ARROW
    EXPECT_EQ(system.brushId, 4);        // BLACK_BRUSH
    EXPECT_EQ(windowClass.icon, fakeHandle<IconTag>(0x20));
    EXPECT_EQ(windowClass.cursor, fakeHandle<CursorTag>(0x30));
    EXPECT_EQ(windowClass.background, fakeHandle<BrushTag>(0x40));

    // The size is computed with the edge extended styles; the window is made
    // with none. The 1x1 client grows by 2 on every side here: 5x5 outside.
    EXPECT_EQ(system.adjustStyle, 0x90000000u); // WS_POPUP | WS_VISIBLE
    EXPECT_FALSE(system.adjustHasMenu);
    EXPECT_EQ(system.adjustExStyle, 0x300u); // WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE
    const WindowCreation& created = system.created;
    EXPECT_EQ(created.exStyle, 0u);
    EXPECT_STREQ(created.className, "OglTest");
    EXPECT_STREQ(created.title, "OpenGL Test");
    EXPECT_EQ(created.style, 0x90000000u);
    EXPECT_EQ(created.width, 5);
    EXPECT_EQ(created.height, 5);
    // 1280 - 5 - 10 = 1265: the outer width and a gap of 10 are taken off the screen width.
    EXPECT_EQ(created.x, kScreenWidth - 5 - 10);
    EXPECT_EQ(created.y, 10);
    EXPECT_EQ(created.parent, nullptr);
    EXPECT_EQ(created.instance, fakeHandle<InstanceTag>(0x10));
    EXPECT_EQ(output.err(), "");
}

// The two reports have opposite orders: for the size the program's own line comes before the
// system message, for the window after it. Comparing the whole text holds each order in place.
TEST(TarnwickLogic, AWindowThatCannotBeSizedOrMadeIsReported) {
    struct Case {
        const char* name;
        bool adjustFails;
        bool createFails;
        const char* err;
    };
    const Case cases[] = {
        {"size", true, false, "Error retrieving adjusted window size.\nSystem msg:  failure 87\n"},
        {"window", false, true, "System msg:  failure 1400\nError creating window.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSystem system;
        system.adjustFails = c.adjustFails;
        system.createFails = c.createFails;
        CapturedOutput output;
        Program program(system, output.streams());
        // Called directly instead of through run(), so the output holds nothing from the later
        // OpenGL steps.
        program.createTestWindow();
        EXPECT_EQ(output.err(), c.err);
    }
}

// A frame, with each S and G where it stands among the drawing calls.
TEST(TarnwickLogic, EachFrameReportsErrorsAtItsPlaces) {
    // One row per step of the frame, in order.
    const std::vector<std::vector<std::string>> steps = {
        {"S", "G"},
        {"wglMakeCurrent", "G", "S"},
        {"glDrawBuffer", "G", "S"},
        {"glViewport", "G", "S"},
        {"glMatrixMode", "glLoadIdentity", "G"},
        {"glOrtho", "G"},
        {"glEnable", "glDepthFunc", "glDepthMask", "glDepthRange", "G", "S"},
        {"glShadeModel", "G", "S"},
        {"glClearColor", "glClearDepth", "glClear", "G", "S"},
        {"glFlush", "S"},
        {"glMatrixMode", "glLoadIdentity", "glRotatef"},
        {"glBegin", "S"}, // between glBegin and glEnd only S: glGetError is not allowed there
        {"glColor4f", "S"},
        {"glVertex3fv", "glVertex3fv", "S"},
        {"glEnd", "G"},
        {"glFlush", "S", "G"},
    };
    // The rows are joined into one flat list, beginning S, G, wglMakeCurrent, G, S. The comparison
    // is over the whole list, so a missing, extra or swapped call fails the test.
    std::vector<std::string> frame;
    for (const auto& step : steps)
        frame.insert(frame.end(), step.begin(), step.end());
    RecordingSystem system;
    CapturedOutput output;
    Program program(system, output.streams());
    // The log is a global shared by all tests in this executable. It is emptied right before the
    // frame so that entries from earlier tests or from setting up the program do not count.
    calls.clear();
    // No context has been created at this point. The recording system accepts any handle in
    // makeCurrent, so the frame still runs through all its steps.
    program.drawTestFrame();
    EXPECT_EQ(calls, frame);
}

// Each row of the window procedure, with and without an OpenGL context.
TEST(TarnwickLogic, TheWindowProcedureAnswersEachMessageAsItsRowSays) {
    // A message and the state it arrives in, followed by everything it may change. A width of 0
    // matters for the position-changed message, where it must keep the frame from being drawn.
    struct Row {
        const char* name;
        uint32_t id;
        int32_t cx; // WINDOWPOS width
        bool withContext;
        intptr_t result;
        int frames;    // frames drawn
        bool passedOn; // to DefWindowProcA
        int paints;    // BeginPaint/EndPaint pairs and paint messages
    };
    constexpr intptr_t D = kDefaultAnswer;
    const Row rows[] = {
        {"paint", msg::kPaint, 0, true, 0, 1, false, 1},
        {"paint, no context", msg::kPaint, 0, false, 0, 0, false, 0},
        {"position changed", msg::kWindowPosChanged, 200, true, 0, 1, false, 0},
        {"position changed to width 0", msg::kWindowPosChanged, 0, true, 0, 0, false, 0},
        {"position changed, no context", msg::kWindowPosChanged, 200, false, 0, 0, false, 0},
        {"position changing", msg::kWindowPosChanging, 200, true, 0, 0, false, 0},
        {"position changing, no context", msg::kWindowPosChanging, 200, false, 0, 0, false, 0},
        {"display change", msg::kDisplayChange, 0, true, 0, 1, false, 0},
        {"display change, no context", msg::kDisplayChange, 0, false, 0, 0, false, 0},
        {"non-client paint", msg::kNcPaint, 0, true, D, 0, true, 0},
        {"sync paint", msg::kSyncPaint, 0, false, D, 0, true, 0},
        {"left button down", msg::kLeftButtonDown, 0, true, 0, 0, false, 0},
        {"left button up", msg::kLeftButtonUp, 0, false, 0, 0, false, 0},
        {"any other", 0x0001, 0, true, D, 0, true, 0},
    };
    // Each row gets a new system and a new program, so the counters, the angle and the viewport
    // start afresh and the order of the rows does not matter.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSystem system;
        CapturedOutput output;
        Program program(system, output.streams());
        if (row.withContext)
            program.createTestContext();
        // An assertion that ends the test: without the context state the row asks for, its
        // remaining checks would mean nothing.
        ASSERT_EQ(program.glContext() != nullptr, row.withContext);
        calls.clear();
        system.lastErrorCode = 5; // cleared before anything else happens

        // Just the id and the width are filled in; the other fields keep what the type gives them.
        Message message;
        message.id = row.id;
        message.windowPos.cx = row.cx;
        EXPECT_EQ(program.testWindowProc(fakeHandle<WindowTag>(0x50), message), row.result);

        // The angle starts at 0 and grows by 1 with each frame, so it serves as the frame count.
        // Such small whole numbers are exact in a float, which makes the equality check sound.
        EXPECT_EQ(program.rotationAngle(), float(row.frames));
        EXPECT_EQ(system.defaults, row.passedOn ? 1 : 0);
        // Both halves of the pair are counted separately, so a paint that is begun but not ended
        // fails the row.
        EXPECT_EQ(system.beginPaints, row.paints);
        EXPECT_EQ(system.endPaints, row.paints);
        EXPECT_EQ(program.paintCount(), row.paints);
        EXPECT_EQ(output.out(), row.paints ? "  Got a Paint Message!  1\n" : "");
        // True for one row alone: position changed, width 200, with a context. In all the others
        // the viewport must still be the initial 1 x 1.
        const bool resized = row.id == msg::kWindowPosChanged && row.frames == 1;
        EXPECT_EQ(program.viewportWidth(), resized ? 200 : 1);
        EXPECT_EQ(program.viewportHeight(), resized ? 100 : 1);
        // The 5 stored before the call must be gone in every row, including those that draw
        // nothing or pass the message on.
        EXPECT_EQ(system.lastErrorCode, 0u);
        EXPECT_EQ(output.err(), "");
    }
}

} // namespace
} // namespace tarnwick::testing
