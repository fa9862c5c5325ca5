// The window-system layer on Windows: each operation is the Win32 or WGL call
// it is named after, with the program's arguments passed through unchanged.
#pragma once

#include "kt/ktControlServer/window_system.h"

#include <memory>

namespace tarnwick {

// Holds the state that the bare calls lack: which procedure belongs to which class, and which
// paints are open. The system's callback finds this state through a process-wide pointer that the
// constructor sets and the destructor clears, so only one instance should be alive at a time.
class Win32WindowSystem final : public WindowSystem {
public:
    Win32WindowSystem();
    ~Win32WindowSystem() override;
    // A copy could not share the callback pointer or the open paint records, so copying is ruled
    // out.
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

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
    // Succeeds only after a beginPaint on the same window that gave a device context.
    bool endPaint(WindowHandle window) override;
    bool getClientRect(WindowHandle window, Rect& rect) override;
    intptr_t defWindowProc(WindowHandle window, const Message& message) override;
    uint32_t lastError() override;
    void setLastError(uint32_t code) override;
    std::optional<std::string> systemMessage(uint32_t code) override;

    // Declared public so that the callback, a free function in the source file, can name the type;
    // defining it there keeps the Windows types out of this header.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnwick
