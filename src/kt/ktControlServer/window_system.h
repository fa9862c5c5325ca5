// The window-system layer under Tarnwick: the few windowing, pixel-format and
// OpenGL-context operations the program makes, each named after the Win32 call
// it stands for. The program logic sees only this header; the win32 layer maps
// each operation 1:1 onto that call, the X11 layer builds it from Xlib and GLX.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

// Opaque handles: each layer gives them its own meaning; null means none.
using InstanceHandle = struct InstanceTag*;
using IconHandle = struct IconTag*;
using CursorHandle = struct CursorTag*;
using BrushHandle = struct BrushTag*;
using WindowHandle = struct WindowTag*;
using DeviceContext = struct DeviceContextTag*;
using GlContext = struct GlContextTag*;

// The numeric values are the system's own, so the win32 layer passes them on
// unchanged.
namespace style {
constexpr uint32_t kPopup = 0x80000000;
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kExWindowEdge = 0x00000100;
constexpr uint32_t kExClientEdge = 0x00000200;
} // namespace style

namespace class_style {
constexpr uint32_t kHorizontalRedraw = 0x0002;
constexpr uint32_t kOwnDeviceContext = 0x0020;
} // namespace class_style

namespace resource {
constexpr uint32_t kArrowCursor = 0x7F00;
constexpr uint32_t kQuestionIcon = 0x7F02;
constexpr int32_t kBlackBrush = 4;
} // namespace resource

namespace metric {
constexpr int32_t kScreenWidth = 0;
constexpr int32_t kScreenHeight = 1;
} // namespace metric

namespace msg {
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kWindowPosChanging = 0x0046;
constexpr uint32_t kWindowPosChanged = 0x0047;
constexpr uint32_t kDisplayChange = 0x007E;
constexpr uint32_t kNcPaint = 0x0085;
constexpr uint32_t kSyncPaint = 0x0088;
constexpr uint32_t kLeftButtonDown = 0x0201;
constexpr uint32_t kLeftButtonUp = 0x0202;
} // namespace msg

// Flags of a pixel format descriptor.
namespace pfd {
constexpr uint32_t kDoubleBuffer = 0x01;
constexpr uint32_t kStereo = 0x02;
constexpr uint32_t kDrawToWindow = 0x04;
constexpr uint32_t kDrawToBitmap = 0x08;
constexpr uint32_t kSupportOpenGL = 0x20;
// Size of the system's descriptor record, which DescribePixelFormat checks.
constexpr uint32_t kDescriptorSize = 40;
} // namespace pfd

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The new placement carried by the window-position messages.
struct WindowPos {
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t flags = 0;
};

// A message as the window procedure receives it. wParam and lParam are the
// system's raw words (handed back unchanged to defWindowProc); windowPos is
// filled for the two window-position messages.
struct Message {
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    WindowPos windowPos{};
};

using WindowProcedure = std::function<intptr_t(WindowHandle, const Message&)>;

// RegisterClassA's record.
struct WindowClass {
    uint32_t style = 0;
    WindowProcedure procedure;
    int32_t classExtraBytes = 0;
    int32_t windowExtraBytes = 0;
    InstanceHandle instance = nullptr;
    IconHandle icon = nullptr;
    CursorHandle cursor = nullptr;
    BrushHandle background = nullptr;
    const char* menuName = nullptr;
    const char* className = nullptr;
};

// CreateWindowExA's arguments.
struct WindowCreation {
    uint32_t exStyle = 0;
    const char* className = nullptr;
    const char* title = nullptr;
    uint32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    WindowHandle parent = nullptr;
    InstanceHandle instance = nullptr;
};

// The part of a pixel format descriptor that the program reads.
struct PixelFormatDescriptor {
    uint32_t flags = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // GetModuleHandleA(NULL).
    virtual InstanceHandle moduleHandle() = 0;
    // LoadIconA(NULL, id) and LoadCursorA(NULL, id): the system's own images.
    virtual IconHandle loadIcon(uint32_t resourceId) = 0;
    virtual CursorHandle loadCursor(uint32_t resourceId) = 0;
    // GetStockObject(id) for a brush.
    virtual BrushHandle stockBrush(int32_t objectId) = 0;
    // RegisterClassA: the class atom, 0 on failure.
    virtual uint16_t registerClass(const WindowClass& windowClass) = 0;
    // AdjustWindowRectEx: grows the client rectangle to the window rectangle.
    virtual bool adjustWindowRect(Rect& rect, uint32_t style, bool hasMenu, uint32_t exStyle) = 0;
    // GetSystemMetrics: 0 on failure.
    virtual int32_t systemMetric(int32_t index) = 0;
    // CreateWindowExA; the window procedure may run before it returns.
    virtual WindowHandle createWindow(const WindowCreation& creation) = 0;
    // GetDC.
    virtual DeviceContext getDC(WindowHandle window) = 0;
    // DescribePixelFormat: the highest format index, 0 on failure. With a
    // null descriptor only the count is asked for.
    virtual int32_t describePixelFormat(DeviceContext dc, int32_t index, uint32_t descriptorSize,
                                        PixelFormatDescriptor* descriptor) = 0;
    // SetPixelFormat.
    virtual bool setPixelFormat(DeviceContext dc, int32_t index) = 0;
    // wglCreateContext and wglMakeCurrent.
    virtual GlContext createContext(DeviceContext dc) = 0;
    virtual bool makeCurrent(DeviceContext dc, GlContext context) = 0;
    // BeginPaint and EndPaint; the layer keeps the paint record in between.
    virtual DeviceContext beginPaint(WindowHandle window) = 0;
    virtual bool endPaint(WindowHandle window) = 0;
    // GetClientRect.
    virtual bool getClientRect(WindowHandle window, Rect& rect) = 0;
    // DefWindowProcA.
    virtual intptr_t defWindowProc(WindowHandle window, const Message& message) = 0;
    // GetLastError and SetLastError.
    virtual uint32_t lastError() = 0;
    virtual void setLastError(uint32_t code) = 0;
    // The system's message text for an error code, with its line break as the
    // system gives it; nullopt when the system has none.
    virtual std::optional<std::string> systemMessage(uint32_t code) = 0;
};

// The layer this build draws with, made on first use. The program leaves its
// window and contexts to the end of the process, so the layer is never
// destroyed. Each layer defines it beside its class.
WindowSystem& processWindowSystem();

} // namespace tarnwick
