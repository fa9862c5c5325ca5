/*
 * Carries out the window-system operations with Win32 and WGL calls, converting handles and
 * records on the way in and out. Every class is registered with dispatchMessage as its system
 * procedure; a message then travels from the system to dispatchMessage, through gLayer to the
 * procedure stored for the window's class, and unhandled ones can go back through defWindowProc.
 * The layer object must therefore exist before a class is registered and as long as its windows
 * should reach the program. Painting keeps state between two calls: beginPaint stores a record
 * that endPaint uses up.
 */
#include "win32_window_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>
#include <vector>

namespace tarnwick {

struct Win32WindowSystem::Impl {
    // The program's procedure for each class it registered, by class atom.
    std::vector<std::pair<ATOM, WindowProcedure>> procedures;
    // BeginPaint's record, kept until the matching EndPaint.
    std::vector<std::pair<HWND, PAINTSTRUCT>> paints;

    // Looks the procedure up by class atom and not by window, so it is found even for messages
    // sent before CreateWindowExA has returned a handle. The pointer goes into the vector and
    // holds only until another class is registered.
    const WindowProcedure* procedureOf(HWND window) const {
        const auto atom = static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM));
        for (const auto& [known, procedure] : procedures) {
            if (known == atom) {
                return &procedure;
            }
        }
        return nullptr;
    }
};

namespace {

// The system calls one plain function for every window of the program's
// classes; it hands the message on to the procedure registered for the class.
Win32WindowSystem::Impl* gLayer = nullptr;

// The two casts keep the handle's bits as they are, so no table of handles is needed and null
// stays null.
template <typename Handle, typename Native> Handle toHandle(Native native) {
    return reinterpret_cast<Handle>(native);
}

template <typename Native, typename Handle> Native toNative(Handle handle) {
    return reinterpret_cast<Native>(handle);
}

// With no layer alive, or for a class the layer did not register, the message gets the system's
// default treatment.
LRESULT CALLBACK dispatchMessage(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    const WindowProcedure* procedure = gLayer != nullptr ? gLayer->procedureOf(window) : nullptr;
    if (procedure == nullptr) {
        return DefWindowProcA(window, id, wParam, lParam);
    }
    Message message{id, wParam, lParam, {}};
    // Only for these two messages does lParam point at a WINDOWPOS; for others it must not be read
    // as one. The copy is not written back, so changing message.windowPos has no effect on the
    // system's record.
    if (id == WM_WINDOWPOSCHANGED || id == WM_WINDOWPOSCHANGING) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        message.windowPos = {pos->x, pos->y, pos->cx, pos->cy, pos->flags};
    }
    return (*procedure)(toHandle<WindowHandle>(window), message);
}

} // namespace

Win32WindowSystem::Win32WindowSystem() : impl_(std::make_unique<Impl>()) {
    // There is one pointer for the whole process, so the layer built last receives the messages of
    // all registered classes.
    gLayer = impl_.get();
}

Win32WindowSystem::~Win32WindowSystem() {
    // Messages that arrive from here on fall back to DefWindowProcA instead of reaching a
    // destroyed Impl.
    gLayer = nullptr;
}

InstanceHandle Win32WindowSystem::moduleHandle() {
    return toHandle<InstanceHandle>(GetModuleHandleA(nullptr));
}

IconHandle Win32WindowSystem::loadIcon(uint32_t resourceId) {
    // A null module makes the system look among its own predefined icons, not among the program's
    // resources.
    return toHandle<IconHandle>(LoadIconA(nullptr, MAKEINTRESOURCEA(resourceId)));
}

CursorHandle Win32WindowSystem::loadCursor(uint32_t resourceId) {
    return toHandle<CursorHandle>(LoadCursorA(nullptr, MAKEINTRESOURCEA(resourceId)));
}

BrushHandle Win32WindowSystem::stockBrush(int32_t objectId) {
    return toHandle<BrushHandle>(GetStockObject(objectId));
}

uint16_t Win32WindowSystem::registerClass(const WindowClass& windowClass) {
    WNDCLASSA native{};
    native.style = windowClass.style;
    // The program's procedure takes a Message and cannot be called by the system, so this function
    // stands in for it in every class.
    native.lpfnWndProc = dispatchMessage;
    native.cbClsExtra = windowClass.classExtraBytes;
    native.cbWndExtra = windowClass.windowExtraBytes;
    native.hInstance = toNative<HINSTANCE>(windowClass.instance);
    native.hIcon = toNative<HICON>(windowClass.icon);
    native.hCursor = toNative<HCURSOR>(windowClass.cursor);
    native.hbrBackground = toNative<HBRUSH>(windowClass.background);
    native.lpszMenuName = windowClass.menuName;
    native.lpszClassName = windowClass.className;
    const ATOM atom = RegisterClassA(&native);
    // An atom of 0 means failure, and nothing is stored. Storing after registration loses no
    // message, because no window of the class can exist yet.
    if (atom != 0) {
        impl_->procedures.emplace_back(atom, windowClass.procedure);
    }
    return atom;
}

bool Win32WindowSystem::adjustWindowRect(Rect& rect, uint32_t style, bool hasMenu,
                                         uint32_t exStyle) {
    RECT native{rect.left, rect.top, rect.right, rect.bottom};
    const BOOL adjusted = AdjustWindowRectEx(&native, style, hasMenu ? TRUE : FALSE, exStyle);
    // Written back in either case; on failure the rectangle holds whatever the call left in the
    // local copy, which started with the caller's values.
    rect = {native.left, native.top, native.right, native.bottom};
    return adjusted != FALSE;
}

int32_t Win32WindowSystem::systemMetric(int32_t index) {
    return GetSystemMetrics(index);
}

WindowHandle Win32WindowSystem::createWindow(const WindowCreation& creation) {
    // The system sends the first messages, such as WM_NCCREATE, from inside this call, so the
    // program's procedure runs before the caller has the handle.
    return toHandle<WindowHandle>(CreateWindowExA(
        creation.exStyle, creation.className, creation.title, creation.style, creation.x,
        creation.y, creation.width, creation.height, toNative<HWND>(creation.parent), nullptr,
        toNative<HINSTANCE>(creation.instance), nullptr));
}

// GetDC(NULL) would hand out the whole screen's device context, and the
// program would then set a pixel format on the desktop and draw over it. With
// no window there is no device context to draw on.
DeviceContext Win32WindowSystem::getDC(WindowHandle window) {
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return toHandle<DeviceContext>(GetDC(toNative<HWND>(window)));
}

int32_t Win32WindowSystem::describePixelFormat(DeviceContext dc, int32_t index,
                                               uint32_t descriptorSize,
                                               PixelFormatDescriptor* descriptor) {
    PIXELFORMATDESCRIPTOR native{};
    // The call returns the highest format index, or 0 on failure. With a null descriptor it is
    // only a question for that number.
    const int count = DescribePixelFormat(toNative<HDC>(dc), index, descriptorSize,
                                          descriptor != nullptr ? &native : nullptr);
    // Only the flags are handed on; after a failure the caller's descriptor stays as it was.
    if (descriptor != nullptr && count != 0) {
        descriptor->flags = native.dwFlags;
    }
    return count;
}

// The descriptor that SetPixelFormat takes only serves metafile recording.
bool Win32WindowSystem::setPixelFormat(DeviceContext dc, int32_t index) {
    PIXELFORMATDESCRIPTOR native{};
    native.nSize = sizeof(native);
    native.nVersion = 1;
    return SetPixelFormat(toNative<HDC>(dc), index, &native) != FALSE;
}

GlContext Win32WindowSystem::createContext(DeviceContext dc) {
    return toHandle<GlContext>(wglCreateContext(toNative<HDC>(dc)));
}

bool Win32WindowSystem::makeCurrent(DeviceContext dc, GlContext context) {
    return wglMakeCurrent(toNative<HDC>(dc), toNative<HGLRC>(context)) != FALSE;
}

DeviceContext Win32WindowSystem::beginPaint(WindowHandle window) {
    const HWND native = toNative<HWND>(window);
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(native, &paint);
    // EndPaint needs the same PAINTSTRUCT again, so it is kept under the window's handle. A failed
    // BeginPaint stores nothing, as no EndPaint is due.
    if (dc != nullptr) {
        impl_->paints.emplace_back(native, paint);
    }
    return toHandle<DeviceContext>(dc);
}

bool Win32WindowSystem::endPaint(WindowHandle window) {
    const HWND native = toNative<HWND>(window);
    auto& paints = impl_->paints;
    // The search runs from the newest record, so if a window has more than one open paint, the
    // innermost ends first.
    for (auto entry = paints.rbegin(); entry != paints.rend(); ++entry) {
        if (entry->first == native) {
            const BOOL ended = EndPaint(native, &entry->second);
            // A reverse iterator's base() lies one element further on: for the entry at index 1,
            // entry.base() is index 2 and std::next(entry).base() is index 1, the one to erase.
            // The loop must end here, since erasing invalidates its iterator.
            paints.erase(std::next(entry).base());
            return ended != FALSE;
        }
    }
    return false;
}

bool Win32WindowSystem::getClientRect(WindowHandle window, Rect& rect) {
    RECT native{};
    if (GetClientRect(toNative<HWND>(window), &native) == FALSE) {
        return false;
    }
    rect = {native.left, native.top, native.right, native.bottom};
    return true;
}

intptr_t Win32WindowSystem::defWindowProc(WindowHandle window, const Message& message) {
    return DefWindowProcA(toNative<HWND>(window), message.id, message.wParam, message.lParam);
}

uint32_t Win32WindowSystem::lastError() {
    return GetLastError();
}

void Win32WindowSystem::setLastError(uint32_t code) {
    SetLastError(code);
}

std::optional<std::string> Win32WindowSystem::systemMessage(uint32_t code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM,
                                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return std::nullopt;
    }
    // The text is copied before the system's buffer is released with LocalFree.
    std::string message(text, length);
    LocalFree(text);
    return message;
}

WindowSystem& processWindowSystem() {
    // The object is never deleted, so gLayer stays valid for messages that arrive while the
    // process is ending.
    static auto* const system = new Win32WindowSystem;
    return *system;
}

} // namespace tarnwick
