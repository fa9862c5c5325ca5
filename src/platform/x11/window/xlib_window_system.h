// The window-system layer on X11: Xlib windows and GLX contexts (Mesa's
// software renderer on a virtual display is enough).
//
// - A window of a popup style is an override-redirect X window, so it sits
//   exactly where the program puts it; windows have no frame of ours, but
//   the sizing adds the edges of the extended styles as the Win32 layer
//   does, so a program's window has the same rectangle on both.
// - Each window keeps one device context for its whole life.
// - Pixel formats are the display's GLX framebuffer configurations in the
//   display's order, numbered from 1; their flags are derived from each
//   configuration. X fixes a window's visual when it is created, so setting a
//   format whose visual differs re-creates the X window in place.
// - There is no message loop: the window procedure gets the X events that
//   have arrived when createWindow, setPixelFormat or makeCurrent runs, each
//   of which delivers everything pending. Expose becomes the paint message,
//   MapNotify and ConfigureNotify the window-position-changed message.
// - The last error is a code of this layer: X protocol errors and its own
//   conditions, with their texts from systemMessage.
#pragma once

#include "kt/ktControlServer/window_system.h"

#include <functional>
#include <memory>
#include <string>

namespace tarnwick {

class XlibWindowSystem final : public WindowSystem {
public:
    struct Options {
        // The X display to use; empty for the one Xlib names by default.
        std::string displayName;
        // Which of the display's framebuffer configurations are offered as
        // pixel formats (in the display's order); all of them when empty.
        std::function<bool(const PixelFormatDescriptor&)> offerFormat;
    };

    XlibWindowSystem();
    explicit XlibWindowSystem(Options options);
    ~XlibWindowSystem() override;
    XlibWindowSystem(const XlibWindowSystem&) = delete;
    XlibWindowSystem& operator=(const XlibWindowSystem&) = delete;

    InstanceHandle moduleHandle() override;
    IconHandle loadIcon(uint32_t resourceId) override;
    CursorHandle loadCursor(uint32_t resourceId) override;
    BrushHandle stockBrush(int32_t objectId) override;
    uint16_t registerClass(const WindowClass& windowClass) override;
    bool adjustWindowRect(Rect& rect, uint32_t style, bool hasMenu, uint32_t exStyle) override;
    int32_t systemMetric(int32_t index) override;
    WindowHandle createWindow(const WindowCreation& creation) override;
    DeviceContext getDC(WindowHandle window) override;
    int32_t describePixelFormat(DeviceContext dc, int32_t index, uint32_t descriptorSize,
                                PixelFormatDescriptor* descriptor) override;
    bool setPixelFormat(DeviceContext dc, int32_t index) override;
    GlContext createContext(DeviceContext dc) override;
    bool makeCurrent(DeviceContext dc, GlContext context) override;
    DeviceContext beginPaint(WindowHandle window) override;
    bool endPaint(WindowHandle window) override;
    bool getClientRect(WindowHandle window, Rect& rect) override;
    intptr_t defWindowProc(WindowHandle window, const Message& message) override;
    uint32_t lastError() override;
    void setLastError(uint32_t code) override;
    std::optional<std::string> systemMessage(uint32_t code) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnwick
