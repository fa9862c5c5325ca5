// Tarnwick: opens a tiny OpenGL window in the top right corner of the primary
// screen, draws ten single-buffered frames into it and ends. It is started
// after a genlock change so that the display outputs resume cleanly. Every
// step is followed by a report of the last system error and of the pending
// OpenGL error on the error stream, and no failure stops the program.
#pragma once

#include "window_system.h"

#include <cstdint>
#include <cstdio>

namespace tarnwick {

struct Streams {
    std::FILE* out = stdout; // the paint message
    std::FILE* err = stderr; // every other message
};

class Program {
public:
    explicit Program(WindowSystem& system, Streams streams = {});

    // The whole run: window, context, ten frames. Always answers 0.
    int run();

    void createTestWindow();
    // The first pixel format that draws to a window with OpenGL, or 0.
    int32_t choosePixelFormat();
    void createTestContext();
    void drawTestFrame();
    intptr_t testWindowProc(WindowHandle window, const Message& message);

    // Prints the thread's last system error, if any, and clears it.
    void reportSystemError();
    // Prints the one pending OpenGL error, if any.
    void reportGLError();

    int32_t viewportWidth() const { return clientWidth_; }
    int32_t viewportHeight() const { return clientHeight_; }
    float rotationAngle() const { return rotationAngle_; }
    int32_t paintCount() const { return paintCount_; }
    WindowHandle window() const { return window_; }
    DeviceContext deviceContext() const { return deviceContext_; }
    GlContext glContext() const { return glContext_; }

private:
    void registerTestClass();
    Rect adjustedWindowRect();
    void failWith(const char* text);
    intptr_t paint(WindowHandle window);
    void windowPosChanged(WindowHandle window, const WindowPos& pos);

    WindowSystem& system_;
    Streams streams_;

    int32_t clientWidth_ = 1;
    int32_t clientHeight_ = 1;
    uint32_t windowStyle_ = style::kPopup | style::kVisible;
    InstanceHandle instance_ = nullptr;
    WindowHandle window_ = nullptr;
    DeviceContext deviceContext_ = nullptr;
    GlContext glContext_ = nullptr;
    float rotationAngle_ = 0.0f;
    int32_t paintCount_ = 0;
};

} // namespace tarnwick
