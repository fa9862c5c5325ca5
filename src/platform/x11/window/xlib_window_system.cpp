/*
 * Provides the window-system operations on X11 and GLX, imitating the Win32 behaviour that callers
 * expect: classes, handles, messages, numbered pixel formats and a last-error code. The connection
 * is opened by the first operation that needs it, and its outcome is kept. Handles are addresses
 * of records or table entries and are checked by comparison before use. X reports errors late, so
 * risky requests are bracketed by trapErrors and a round trip. Events are read only in pumpEvents,
 * which some operations call; dispatch turns them into messages and calls the window's procedure
 * from inside that operation.
 */
#include "xlib_window_system.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tarnwick {
namespace {

// Codes of this layer carry bit 29, the bit Windows leaves to applications,
// so they never collide with errno values.
constexpr uint32_t kLayerError = 0x20000000;
// X protocol error n is reported as kXProtocolError + n.
constexpr uint32_t kXProtocolError = kLayerError | 0x10000;

// The values count up from the first: kDisplayUnreachable is 0x20000002 and kContextNotCurrent
// 0x2000000C. All stay below kXProtocolError, so the two ranges cannot meet.
enum : uint32_t {
    kNoDisplayNamed = kLayerError | 1,
    kDisplayUnreachable,
    kConnectionLost,
    kInvalidWindowHandle,
    kInvalidHandle,
    kClassNotFound,
    kClassAlreadyExists,
    kResourceNotFound,
    kNoGlx,
    kInvalidPixelFormat,
    kContextNotCreated,
    kContextNotCurrent,
};

struct ErrorText {
    uint32_t code;
    const char* text;
};

// kDisplayUnreachable has no entry because its text contains the display's name; systemMessage
// puts it together.
constexpr ErrorText kErrorTexts[] = {
    {kNoDisplayNamed, "No X display is named: DISPLAY is not set.\n"},
    {kConnectionLost, "The connection to the X display was lost.\n"},
    {kInvalidWindowHandle, "Invalid window handle.\n"},
    {kInvalidHandle, "The handle is invalid.\n"},
    {kClassNotFound, "Cannot find window class.\n"},
    {kClassAlreadyExists, "Class already exists.\n"},
    {kResourceNotFound, "The system has no such image.\n"},
    {kNoGlx, "The X display does not offer OpenGL (no GLX extension).\n"},
    {kInvalidPixelFormat, "The pixel format is invalid.\n"},
    {kContextNotCreated, "The OpenGL context could not be created.\n"},
    {kContextNotCurrent, "The OpenGL context could not be made current.\n"},
};

// Window-position flag of a window being shown.
constexpr uint32_t kShowWindowFlag = 0x0040;
// The first class atom, as the system numbers registered classes.
constexpr uint16_t kFirstClassAtom = 0xC000;

// The system images and brushes the layer knows; handles point at entries.
struct IconEntry {
    uint32_t id;
};
struct CursorEntry {
    uint32_t id;
    unsigned int fontShape;
};
struct BrushEntry {
    int32_t id;
};

// A handle is the address of an entry in these tables, so the entries need static storage and must
// not move. The id is what callers ask for.
IconEntry gIcons[] = {{resource::kQuestionIcon}};
CursorEntry gCursors[] = {{resource::kArrowCursor, XC_left_ptr}};
BrushEntry gBlackBrush = {resource::kBlackBrush};
// Only the address counts: it gives a module handle that is not null and is the same on each call.
char gModuleToken;

// Returns null for an id the table does not hold; the callers decide whether that is an error.
template <typename Entry, size_t N, typename Id> Entry* findEntry(Entry (&entries)[N], Id id) {
    for (Entry& entry : entries) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// The entry a handle points at, if it is one of ours.
template <typename Entry, size_t N, typename Handle>
Entry* entryOf(Entry (&entries)[N], Handle handle) {
    // The handle is only compared, never followed, so a null or foreign value gives null and not a
    // bad read.
    for (Entry& entry : entries) {
        if (reinterpret_cast<Handle>(&entry) == handle) {
            return &entry;
        }
    }
    return nullptr;
}

// Pixel-format flags derived from a framebuffer configuration's attributes.
struct FlagRule {
    // A rule sets its flag when the attribute's value shares a bit with bits. A drawable type of
    // 3, window bit 1 plus pixmap bit 2, therefore sets both kDrawToWindow and kDrawToBitmap.
    int attribute;
    int bits;
    uint32_t flag;
};

constexpr FlagRule kFlagRules[] = {
    {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, pfd::kDrawToWindow},
    {GLX_DRAWABLE_TYPE, GLX_PIXMAP_BIT, pfd::kDrawToBitmap},
    {GLX_RENDER_TYPE, GLX_RGBA_BIT, pfd::kSupportOpenGL},
    {GLX_DOUBLEBUFFER, True, pfd::kDoubleBuffer},
    {GLX_STEREO, True, pfd::kStereo},
};

} // namespace

// Owns the connection and everything made on it. Records are held by unique_ptr because their
// addresses serve as handles: the vectors may grow, but a record must never move.
struct XlibWindowSystem::Impl {
    struct WindowRecord;

    // Lives inside its window's record, and its own address is the DeviceContext handle. A window
    // thus has a single device context, which lasts as long as the record.
    struct DeviceContextRecord {
        WindowRecord* window;
        // 0 means that no format has been set, which is free for this use because format indices
        // start at 1.
        int32_t pixelFormat = 0;
    };

    // What the program sees as a window. The X window behind it can be replaced by setPixelFormat,
    // which changes xid, colormap and visual, while the record's address, and so the program's
    // handle, stays the same.
    struct WindowRecord {
        WindowProcedure procedure;
        uint32_t style = 0;
        std::string title;
        BrushHandle background = nullptr;
        CursorEntry* cursor = nullptr;
        ::Window parent = 0;
        ::Window xid = 0;
        Colormap colormap = 0; // ours to free when not 0
        // Compared in setPixelFormat to tell whether the X window already fits the chosen format.
        VisualID visual = 0;
        // Position and size as last asked for or last reported by a ConfigureNotify that was
        // dispatched; the server may already be ahead of them.
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        DeviceContextRecord dc{this};
    };

    struct ClassRecord {
        // An own copy of the name, so looking up a class does not depend on the caller's string
        // still existing.
        std::string name;
        WindowClass windowClass;
    };

    struct ContextRecord {
        GLXContext context;
    };

    // A configuration is described when a caller first asks for it: a
    // server offers hundreds, and a program takes the first that fits.
    struct Format {
        GLXFBConfig config;
        // False means that descriptor is still empty; read formats through formatAt, which fills
        // it in.
        bool described = false;
        PixelFormatDescriptor descriptor;
    };

    explicit Impl(Options chosen) : options(std::move(chosen)) {}
    ~Impl();

    // --- connection -------------------------------------------------------
    bool connect();
    bool requireDisplay();
    bool sync(); // false when an X error came back since the last trap
    void trapErrors() { xError = 0; }
    void recordXError(unsigned char code);
    void pumpEvents();
    void dispatch(const XEvent& event);
    void send(WindowRecord& window, const Message& message);

    // --- lookups ----------------------------------------------------------
    WindowRecord* findWindow(WindowHandle handle);
    WindowRecord* findWindowByXid(::Window xid);
    WindowRecord* findWindowOfDC(DeviceContext dc);
    ContextRecord* findContext(GlContext handle);
    ClassRecord* findClass(const char* name);
    std::vector<Format>& pixelFormats();
    PixelFormatDescriptor describeConfig(GLXFBConfig config);
    const Format* formatAt(int32_t index); // described

    // --- X windows --------------------------------------------------------
    bool createXWindow(WindowRecord& window, Visual* visual, int depth);
    void destroyXWindow(::Window xid, Colormap colormap);
    void showIfVisible(WindowRecord& window);
    Cursor fontCursor(unsigned int shape);

    // Keeps the newest failure. Success does not clear it, so the code means something only after
    // an operation has failed.
    void fail(uint32_t code) { lastError = code; }

    Options options;
    Display* display = nullptr;
    // Only one attempt is made per layer; later calls get the same outcome, with connectFailure as
    // the reason.
    bool connectAttempted = false;
    // Once set it stays set, and no further requests are sent by the operations that check it.
    bool connectionLost = false;
    uint32_t connectFailure = 0;
    uint32_t lastError = 0;
    // The first X error since trapErrors, or 0. It is separate from lastError, which can hold
    // codes from other failures and is not reset by a trap.
    unsigned char xError = 0;
    std::vector<std::unique_ptr<ClassRecord>> classes;
    std::vector<std::unique_ptr<WindowRecord>> windows;
    std::vector<std::unique_ptr<ContextRecord>> contexts;
    // Format number n is the element n - 1. The list is filled once and does not change in length
    // afterwards, so pointers from formatAt stay valid.
    std::vector<Format> formats;
    bool formatsLoaded = false;
    bool glxMissing = false;
    // One X cursor for each shape, shared by the windows that use it and freed in the destructor.
    std::vector<std::pair<unsigned int, Cursor>> cursors;
};

namespace {

// Xlib reports errors to one process-wide handler; it finds the layer by its
// display. Without it Xlib would end the process on the first error.
std::vector<XlibWindowSystem::Impl*>& connectedLayers() {
    static std::vector<XlibWindowSystem::Impl*> layers;
    return layers;
}

// Xlib calls this while it reads replies, for example inside XSync. It only records the code and
// must not send requests itself; Xlib ignores the return value.
int onXError(Display* display, XErrorEvent* event) {
    for (XlibWindowSystem::Impl* layer : connectedLayers()) {
        if (layer->display == display) {
            layer->recordXError(event->error_code);
        }
    }
    return 0;
}

// A broken connection must not end the program: the layer notes it and every
// later call fails with kConnectionLost.
int onIoError(Display*) {
    return 0;
}

void onIoErrorExit(Display*, void* layer) {
    // Returning from here, where Xlib's own exit handler would end the process, is what keeps the
    // program running.
    static_cast<XlibWindowSystem::Impl*>(layer)->connectionLost = true;
}

template <typename Handle, typename Record> Handle toHandle(Record* record) {
    return reinterpret_cast<Handle>(record);
}

} // namespace

XlibWindowSystem::Impl::~Impl() {
    if (display == nullptr) {
        return;
    }
    // On a lost connection there is no server to send requests to, and it has already dropped the
    // client's resources.
    if (!connectionLost) {
        // A context that is still current would not really be destroyed until it is released, so
        // it is released first.
        glXMakeCurrent(display, None, nullptr);
        for (const auto& context : contexts) {
            glXDestroyContext(display, context->context);
        }
        for (const auto& window : windows) {
            destroyXWindow(window->xid, window->colormap);
        }
        for (const auto& [shape, cursor] : cursors) {
            XFreeCursor(display, cursor);
        }
    }
    // Closing flushes the last requests and can still bring back errors. The layer leaves the list
    // only afterwards, so the handler can still match them to it.
    XCloseDisplay(display);
    std::erase(connectedLayers(), this);
}

bool XlibWindowSystem::Impl::connect() {
    // A failed attempt left display null, so this also repeats the failure without trying again.
    if (connectAttempted) {
        return display != nullptr;
    }
    connectAttempted = true;
    const char* name = options.displayName.empty() ? nullptr : options.displayName.c_str();
    display = XOpenDisplay(name);
    if (display == nullptr) {
        // For a null name XDisplayName gives the DISPLAY variable's value. An empty result means
        // no display was named at all, as opposed to one that did not answer.
        connectFailure = *XDisplayName(name) == '\0' ? kNoDisplayNamed : kDisplayUnreachable;
        return false;
    }
    // The layer is in the list before the handler is installed, so an error on this connection
    // always finds its owner.
    connectedLayers().push_back(this);
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(display, onIoErrorExit, this);
    return true;
}

// Opens the connection if needed and records why there is none. Operations that talk to the server
// call it first and give up when it answers false.
bool XlibWindowSystem::Impl::requireDisplay() {
    if (!connect()) {
        fail(connectFailure);
        return false;
    }
    if (connectionLost) {
        fail(kConnectionLost);
        return false;
    }
    return true;
}

void XlibWindowSystem::Impl::recordXError(unsigned char code) {
    // The first error is usually the cause and later ones its consequences, so xError keeps the
    // first while lastError takes the newest. Error 3, BadWindow, is reported as 0x20010003.
    if (xError == 0) {
        xError = code;
    }
    fail(kXProtocolError + code);
}

bool XlibWindowSystem::Impl::sync() {
    // Requests are only queued and their errors arrive later; the round trip forces both out.
    // False keeps the waiting events in the queue for pumpEvents.
    XSync(display, False);
    return xError == 0 && !connectionLost;
}

void XlibWindowSystem::Impl::pumpEvents() {
    if (display == nullptr || connectionLost) {
        return;
    }
    // The round trip makes every event the server has generated so far
    // arrive, also those caused by other clients.
    XSync(display, False);
    // The flag is tested again on every turn because reading, or a procedure called by dispatch,
    // may discover that the connection broke. A procedure may also enter pumpEvents itself; the
    // inner call then empties the queue and the outer loop simply ends.
    while (!connectionLost && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
    }
}

void XlibWindowSystem::Impl::dispatch(const XEvent& event) {
    // Events of an X window that setPixelFormat has replaced find no record any more and are
    // dropped here.
    WindowRecord* window = findWindowByXid(event.xany.window);
    if (window == nullptr) {
        return;
    }
    Message message;
    switch (event.type) {
    case Expose:
        // An exposure of three rectangles arrives with counts 2, 1 and 0. Only the last one sends
        // a paint message, so the program draws once for all three.
        if (event.xexpose.count != 0) {
            return; // more rectangles of the same exposure follow
        }
        message.id = msg::kPaint;
        break;
    case ConfigureNotify:
        // The record is updated before the message goes out, so a re-created window takes over the
        // new geometry even if the procedure ignores the message.
        window->x = event.xconfigure.x;
        window->y = event.xconfigure.y;
        window->width = event.xconfigure.width;
        window->height = event.xconfigure.height;
        message.id = msg::kWindowPosChanged;
        message.windowPos = {window->x, window->y, window->width, window->height, 0};
        break;
    case MapNotify:
        // X reports showing as an event of its own. It becomes a position message with the last
        // known geometry and the show flag, the form in which Win32 announces it.
        message.id = msg::kWindowPosChanged;
        message.windowPos = {window->x, window->y, window->width, window->height, kShowWindowFlag};
        break;
    default:
        return;
    }
    send(*window, message);
}

void XlibWindowSystem::Impl::send(WindowRecord& window, const Message& message) {
    // A class registered without a procedure gets no messages; calling an empty one would fail.
    if (window.procedure) {
        window.procedure(toHandle<WindowHandle>(&window), message);
    }
}

// Compares the handle with the address of each record and never follows it, so null or a made-up
// handle gives null. The other handle lookups below work in the same way.
XlibWindowSystem::Impl::WindowRecord* XlibWindowSystem::Impl::findWindow(WindowHandle handle) {
    for (const auto& window : windows) {
        if (toHandle<WindowHandle>(window.get()) == handle) {
            return window.get();
        }
    }
    return nullptr;
}

XlibWindowSystem::Impl::WindowRecord* XlibWindowSystem::Impl::findWindowByXid(::Window xid) {
    for (const auto& window : windows) {
        if (window->xid == xid) {
            return window.get();
        }
    }
    return nullptr;
}

XlibWindowSystem::Impl::WindowRecord* XlibWindowSystem::Impl::findWindowOfDC(DeviceContext dc) {
    for (const auto& window : windows) {
        if (toHandle<DeviceContext>(&window->dc) == dc) {
            return window.get();
        }
    }
    return nullptr;
}

XlibWindowSystem::Impl::ContextRecord* XlibWindowSystem::Impl::findContext(GlContext handle) {
    for (const auto& context : contexts) {
        if (toHandle<GlContext>(context.get()) == handle) {
            return context.get();
        }
    }
    return nullptr;
}

XlibWindowSystem::Impl::ClassRecord* XlibWindowSystem::Impl::findClass(const char* name) {
    for (const auto& record : classes) {
        // A null name matches no class. The comparison is exact, upper and lower case included.
        if (name != nullptr && record->name == name) {
            return record.get();
        }
    }
    return nullptr;
}

PixelFormatDescriptor XlibWindowSystem::Impl::describeConfig(GLXFBConfig config) {
    PixelFormatDescriptor descriptor;
    for (const FlagRule& rule : kFlagRules) {
        int value = 0;
        // An attribute that cannot be read counts as not present, so its flag stays off.
        if (glXGetFBConfigAttrib(display, config, rule.attribute, &value) == Success &&
            (value & rule.bits) != 0) {
            descriptor.flags |= rule.flag;
        }
    }
    // Only a configuration with an X visual can be used for a window.
    int visual = 0;
    glXGetFBConfigAttrib(display, config, GLX_VISUAL_ID, &visual);
    // Without a visual no X window can be created for the configuration, whatever its drawable
    // type says.
    if (visual == 0) {
        descriptor.flags &= ~pfd::kDrawToWindow;
    }
    return descriptor;
}

std::vector<XlibWindowSystem::Impl::Format>& XlibWindowSystem::Impl::pixelFormats() {
    // Without a display the list is empty but not marked as loaded, so a later call can still fill
    // it.
    if (formatsLoaded || display == nullptr) {
        return formats;
    }
    // Set before the query, so a display without GLX is asked only once and glxMissing gives the
    // answer from then on.
    formatsLoaded = true;
    int errorBase = 0;
    int eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        glxMissing = true;
        return formats;
    }
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    for (int i = 0; i < count; ++i) {
        // A chosen offer (tests narrow the formats) needs each description
        // up front; otherwise each waits until it is asked for.
        if (!options.offerFormat) {
            formats.push_back({configs[i], false, {}});
            continue;
        }
        const PixelFormatDescriptor descriptor = describeConfig(configs[i]);
        if (options.offerFormat(descriptor)) {
            formats.push_back({configs[i], true, descriptor});
        }
    }
    if (configs != nullptr) {
        // This frees only the array. The configurations named in it belong to the display and stay
        // usable.
        XFree(configs);
    }
    return formats;
}

const XlibWindowSystem::Impl::Format* XlibWindowSystem::Impl::formatAt(int32_t index) {
    auto& all = pixelFormats();
    // Indices run from 1 as on Windows: with three formats 1 to 3 are accepted, while 0 and 4
    // fail. The lower bound is tested first, so the cast never sees a negative number.
    if (index < 1 || static_cast<size_t>(index) > all.size()) {
        fail(glxMissing ? kNoGlx : kInvalidPixelFormat);
        return nullptr;
    }
    Format& format = all[static_cast<size_t>(index) - 1];
    if (!format.described) {
        format.descriptor = describeConfig(format.config);
        format.described = true;
    }
    return &format;
}

Cursor XlibWindowSystem::Impl::fontCursor(unsigned int shape) {
    for (const auto& [known, cursor] : cursors) {
        if (known == shape) {
            return cursor;
        }
    }
    const Cursor cursor = XCreateFontCursor(display, shape);
    cursors.emplace_back(shape, cursor);
    return cursor;
}

// Creates an X window from the record and writes xid, colormap and visual into it only on success.
// When it is called to replace a window, a failure therefore leaves the record describing the old
// one, which still exists.
bool XlibWindowSystem::Impl::createXWindow(WindowRecord& window, Visual* visual, int depth) {
    const int screen = DefaultScreen(display);
    const bool defaultVisual = visual == DefaultVisual(display, screen);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask | CWOverrideRedirect | CWBorderPixel;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    // With override-redirect set, a window manager neither frames nor moves the window, which is
    // what a popup needs.
    attributes.override_redirect = (window.style & style::kPopup) != 0 ? True : False;
    // Given explicitly because the default border is copied from the parent, which the server
    // refuses when the depths differ.
    attributes.border_pixel = 0;
    if (window.background == toHandle<BrushHandle>(&gBlackBrush)) {
        // Every visual that GLX offers is true-colour, where black is 0.
        attributes.background_pixel = defaultVisual ? BlackPixel(display, screen) : 0;
        mask |= CWBackPixel;
    }
    Colormap colormap = 0;
    // The colormap must match the window's visual. The one inherited from the parent fits only the
    // default visual, so any other gets its own, to be freed along with the window.
    if (!defaultVisual) {
        colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
        attributes.colormap = colormap;
        mask |= CWColormap;
    }
    // X has no empty windows; a window asked for with no area gets one pixel.
    const auto width = static_cast<unsigned int>(std::max(window.width, 1));
    const auto height = static_cast<unsigned int>(std::max(window.height, 1));
    // Clears older errors, so that the sync below judges only the requests made from here on.
    trapErrors();
    const ::Window xid = XCreateWindow(display, window.parent, window.x, window.y, width, height, 0,
                                       depth, InputOutput, visual, mask, &attributes);
    XStoreName(display, xid, window.title.c_str());
    if (window.cursor != nullptr) {
        XDefineCursor(display, xid, fontCursor(window.cursor->fontShape));
    }
    // XCreateWindow returns an id even when the server refuses the window; only the round trip
    // shows whether it exists.
    if (!sync()) {
        destroyXWindow(xid, colormap);
        return false;
    }
    window.xid = xid;
    window.colormap = colormap;
    window.visual = XVisualIDFromVisual(visual);
    return true;
}

void XlibWindowSystem::Impl::destroyXWindow(::Window xid, Colormap colormap) {
    XDestroyWindow(display, xid);
    if (colormap != 0) {
        XFreeColormap(display, colormap);
    }
}

// The record must already be in windows with its xid set, because dispatch looks there for the
// receiver of the map and expose events. The procedure can run before this returns.
void XlibWindowSystem::Impl::showIfVisible(WindowRecord& window) {
    if ((window.style & style::kVisible) != 0) {
        XMapWindow(display, window.xid);
    }
    // The events of the map (and of anything else) reach the procedure now.
    pumpEvents();
}

// ---------------------------------------------------------------------------

XlibWindowSystem::XlibWindowSystem() : XlibWindowSystem(Options{}) {}

XlibWindowSystem::XlibWindowSystem(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

XlibWindowSystem::~XlibWindowSystem() = default;

InstanceHandle XlibWindowSystem::moduleHandle() {
    // The handle only has to be recognisable; nothing in this layer reads through it.
    return reinterpret_cast<InstanceHandle>(&gModuleToken);
}

IconHandle XlibWindowSystem::loadIcon(uint32_t resourceId) {
    IconEntry* icon = findEntry(gIcons, resourceId);
    if (icon == nullptr) {
        impl_->fail(kResourceNotFound);
    }
    return toHandle<IconHandle>(icon);
}

CursorHandle XlibWindowSystem::loadCursor(uint32_t resourceId) {
    CursorEntry* cursor = findEntry(gCursors, resourceId);
    if (cursor == nullptr) {
        impl_->fail(kResourceNotFound);
    }
    return toHandle<CursorHandle>(cursor);
}

BrushHandle XlibWindowSystem::stockBrush(int32_t objectId) {
    // An unknown brush gives null without recording an error.
    return objectId == gBlackBrush.id ? toHandle<BrushHandle>(&gBlackBrush) : nullptr;
}

uint16_t XlibWindowSystem::registerClass(const WindowClass& windowClass) {
    if (windowClass.className == nullptr) {
        impl_->fail(kClassNotFound);
        return 0;
    }
    // Names are unique, so findClass can stop at the first match.
    if (impl_->findClass(windowClass.className) != nullptr) {
        impl_->fail(kClassAlreadyExists);
        return 0;
    }
    impl_->classes.push_back(
        std::make_unique<Impl::ClassRecord>(Impl::ClassRecord{windowClass.className, windowClass}));
    // The first class gets 0xC000, the second 0xC001. 0 is left to mean failure.
    return static_cast<uint16_t>(kFirstClassAtom + impl_->classes.size() - 1);
}

namespace {

// The edge each extended style adds on every side of the client rectangle, as
// the Win32 layer's sizing gives it (a client edge is 2 pixels; a window edge
// adds nothing to a window without a border or caption), so the program makes
// a window of the same size and place on both layers.
struct EdgeWidth {
    uint32_t exStyle;
    int32_t pixels;
};
constexpr EdgeWidth kEdgeWidths[] = {{style::kExClientEdge, 2}};

} // namespace

// X windows carry no frame of ours (a window manager draws its frame outside
// the client window); the sizing still adds the edges the extended styles
// name, which a window then created without them fills with its client area.
bool XlibWindowSystem::adjustWindowRect(Rect& rect, uint32_t, bool, uint32_t exStyle) {
    for (const EdgeWidth& edge : kEdgeWidths) {
        if ((exStyle & edge.exStyle) != 0) {
            // A client edge turns 0, 0, 640, 480 into -2, -2, 642, 482.
            rect = {rect.left - edge.pixels, rect.top - edge.pixels, rect.right + edge.pixels,
                    rect.bottom + edge.pixels};
        }
    }
    return true;
}

int32_t XlibWindowSystem::systemMetric(int32_t index) {
    if (!impl_->requireDisplay()) {
        return 0;
    }
    Display* display = impl_->display;
    switch (index) {
    case metric::kScreenWidth:
        return DisplayWidth(display, DefaultScreen(display));
    case metric::kScreenHeight:
        return DisplayHeight(display, DefaultScreen(display));
    default:
        // An unknown index gives 0 like a missing display, but records no error.
        return 0;
    }
}

WindowHandle XlibWindowSystem::createWindow(const WindowCreation& creation) {
    // The class is checked before the display, so an unknown class is reported without opening a
    // connection.
    const Impl::ClassRecord* windowClass = impl_->findClass(creation.className);
    if (windowClass == nullptr) {
        impl_->fail(kClassNotFound);
        return nullptr;
    }
    if (!impl_->requireDisplay()) {
        return nullptr;
    }
    Display* display = impl_->display;
    auto window = std::make_unique<Impl::WindowRecord>();
    window->parent = DefaultRootWindow(display);
    if (creation.parent != nullptr) {
        const Impl::WindowRecord* parent = impl_->findWindow(creation.parent);
        if (parent == nullptr) {
            impl_->fail(kInvalidWindowHandle);
            return nullptr;
        }
        // The parent's X window is read once here, while the caller keeps using the record's
        // handle.
        window->parent = parent->xid;
    }
    window->procedure = windowClass->windowClass.procedure;
    window->style = creation.style;
    window->title = creation.title != nullptr ? creation.title : "";
    window->background = windowClass->windowClass.background;
    // A cursor handle that is not from the table gives null; no cursor is then defined and the
    // window shows its parent's.
    window->cursor = entryOf(gCursors, windowClass->windowClass.cursor);
    window->x = creation.x;
    window->y = creation.y;
    window->width = creation.width;
    window->height = creation.height;
    const int screen = DefaultScreen(display);
    // The pixel format is not known yet, so the window starts with the default visual;
    // setPixelFormat replaces it if the format needs another.
    if (!impl_->createXWindow(*window, DefaultVisual(display, screen),
                              DefaultDepth(display, screen))) {
        return nullptr;
    }
    // Stored before it is shown, so that its first events find it. Moving the unique_ptr leaves
    // the record at its address. If creation failed above, the record was freed and nothing stays
    // in the list.
    Impl::WindowRecord& created = *impl_->windows.emplace_back(std::move(window));
    // The procedure may be called with the window's handle here, before the caller has received
    // it.
    impl_->showIfVisible(created);
    return toHandle<WindowHandle>(&created);
}

DeviceContext XlibWindowSystem::getDC(WindowHandle window) {
    Impl::WindowRecord* record = impl_->findWindow(window);
    if (record == nullptr) {
        impl_->fail(kInvalidWindowHandle);
        return nullptr;
    }
    // The same handle comes back each time and nothing is allocated, so there is nothing to
    // release.
    return toHandle<DeviceContext>(&record->dc);
}

// The descriptor size belongs to the system's own record; X has none.
int32_t XlibWindowSystem::describePixelFormat(DeviceContext dc, int32_t index, uint32_t,
                                              PixelFormatDescriptor* descriptor) {
    if (impl_->findWindowOfDC(dc) == nullptr) {
        impl_->fail(kInvalidHandle);
        return 0;
    }
    if (!impl_->requireDisplay()) {
        return 0;
    }
    // Loading the list is also what detects missing GLX, so this has to come before glxMissing is
    // tested.
    const auto count = static_cast<int32_t>(impl_->pixelFormats().size());
    if (impl_->glxMissing) {
        impl_->fail(kNoGlx);
        return 0;
    }
    // A null descriptor asks only for the number of formats, and the index is then not checked.
    if (descriptor == nullptr) {
        return count;
    }
    const Impl::Format* format = impl_->formatAt(index);
    if (format == nullptr) {
        return 0;
    }
    *descriptor = format->descriptor;
    return count;
}

// Picks the GLX visual for the format and, if the X window has a different one, puts a new X
// window in its place. X fixes the visual when a window is created, so it cannot be changed later.
// The format number is stored only when all this has worked.
bool XlibWindowSystem::setPixelFormat(DeviceContext dc, int32_t index) {
    Impl::WindowRecord* window = impl_->findWindowOfDC(dc);
    if (window == nullptr) {
        impl_->fail(kInvalidHandle);
        return false;
    }
    if (!impl_->requireDisplay()) {
        return false;
    }
    // Pending moves and resizes first, so a re-created window keeps them.
    impl_->pumpEvents();
    const Impl::Format* format = impl_->formatAt(index);
    // A window takes one pixel format for its whole life.
    if (format == nullptr || (format->descriptor.flags & pfd::kDrawToWindow) == 0 ||
        (window->dc.pixelFormat != 0 && window->dc.pixelFormat != index)) {
        impl_->fail(kInvalidPixelFormat);
        return false;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(impl_->display, format->config);
    if (visual == nullptr) {
        impl_->fail(kInvalidPixelFormat);
        return false;
    }
    bool ready = true;
    if (visual->visualid != window->visual) {
        const ::Window oldXid = window->xid;
        const Colormap oldColormap = window->colormap;
        // The new window is made before the old one is destroyed, so a failure leaves the program
        // with a working window.
        ready = impl_->createXWindow(*window, visual->visual, visual->depth);
        if (ready) {
            impl_->destroyXWindow(oldXid, oldColormap);
            // The new X window starts unmapped, so a visible one has to be shown again.
            impl_->showIfVisible(*window);
        }
    }
    XFree(visual);
    if (ready) {
        window->dc.pixelFormat = index;
    }
    return ready;
}

GlContext XlibWindowSystem::createContext(DeviceContext dc) {
    const Impl::WindowRecord* window = impl_->findWindowOfDC(dc);
    if (window == nullptr) {
        impl_->fail(kInvalidHandle);
        return nullptr;
    }
    if (!impl_->requireDisplay()) {
        return nullptr;
    }
    // The context is built from the window's configuration, so setPixelFormat has to come first.
    if (window->dc.pixelFormat == 0) {
        impl_->fail(kInvalidPixelFormat);
        return nullptr;
    }
    // Not null here: setPixelFormat stored this index only after formatAt had accepted it, and the
    // list does not shrink.
    const Impl::Format* format = impl_->formatAt(window->dc.pixelFormat);
    impl_->trapErrors();
    const GLXContext context =
        glXCreateNewContext(impl_->display, format->config, GLX_RGBA_TYPE, nullptr, True);
    // GLX can return a context before the server has refused it, so both the round trip and the
    // pointer are checked.
    if (!impl_->sync() || context == nullptr) {
        if (context != nullptr) {
            glXDestroyContext(impl_->display, context);
        }
        // An X error has already left its more exact code in lastError; the general code is for a
        // failure without one.
        if (impl_->xError == 0) {
            impl_->fail(kContextNotCreated);
        }
        return nullptr;
    }
    auto& record = impl_->contexts.emplace_back(
        std::make_unique<Impl::ContextRecord>(Impl::ContextRecord{context}));
    return toHandle<GlContext>(record.get());
}

bool XlibWindowSystem::makeCurrent(DeviceContext dc, GlContext context) {
    const Impl::WindowRecord* window = impl_->findWindowOfDC(dc);
    const Impl::ContextRecord* record = impl_->findContext(context);
    if (window == nullptr || record == nullptr) {
        impl_->fail(kInvalidHandle);
        return false;
    }
    if (!impl_->requireDisplay()) {
        return false;
    }
    impl_->trapErrors();
    // The xid is read from the record at each call, so this binds to the present X window even
    // after setPixelFormat replaced the earlier one.
    const bool current = glXMakeCurrent(impl_->display, window->xid, record->context) == True;
    if (!current && impl_->xError == 0) {
        impl_->fail(kContextNotCurrent);
    }
    // Waiting events are delivered here, so the window procedure can run before the caller learns
    // the result.
    impl_->pumpEvents();
    return current;
}

DeviceContext XlibWindowSystem::beginPaint(WindowHandle window) {
    // The window's own device context; X needs no validation of the update
    // region, an exposure is reported once.
    return getDC(window);
}

bool XlibWindowSystem::endPaint(WindowHandle window) {
    // No paint is open on X, so only the handle is checked, and a call without beginPaint succeeds
    // too.
    if (impl_->findWindow(window) == nullptr) {
        impl_->fail(kInvalidWindowHandle);
        return false;
    }
    return true;
}

bool XlibWindowSystem::getClientRect(WindowHandle window, Rect& rect) {
    const Impl::WindowRecord* record = impl_->findWindow(window);
    if (record == nullptr) {
        impl_->fail(kInvalidWindowHandle);
        return false;
    }
    if (!impl_->requireDisplay()) {
        return false;
    }
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    impl_->trapErrors();
    // The server is asked because the record's size is only as new as the last dispatched event.
    // The call returns 0 on failure.
    if (XGetGeometry(impl_->display, record->xid, &root, &x, &y, &width, &height, &border,
                     &depth) == 0) {
        if (impl_->xError == 0) {
            impl_->fail(kInvalidWindowHandle);
        }
        return false;
    }
    // A client rectangle starts at its own origin, so the position the server reports is not used.
    rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
}

// Nothing is left to do for an unhandled message: the layer draws no frame and
// has no default actions.
intptr_t XlibWindowSystem::defWindowProc(WindowHandle, const Message&) {
    return 0;
}

uint32_t XlibWindowSystem::lastError() {
    return impl_->lastError;
}

void XlibWindowSystem::setLastError(uint32_t code) {
    impl_->lastError = code;
}

std::optional<std::string> XlibWindowSystem::systemMessage(uint32_t code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // The name is worked out as in connect: an empty option becomes null, and XDisplayName then
    // gives the DISPLAY value.
    if (code == kDisplayUnreachable) {
        const char* name = impl_->options.displayName.c_str();
        return "Cannot open the X display \"" + std::string(XDisplayName(*name ? name : nullptr)) +
               "\".\n";
    }
    // Code 0x20010003 gives back X error 3. Xlib needs an open display to look up the text, so
    // without one these codes have no message.
    if (code > kXProtocolError && code <= kXProtocolError + 0xFF && impl_->display != nullptr) {
        char text[256] = {};
        XGetErrorText(impl_->display, static_cast<int>(code - kXProtocolError), text, sizeof(text));
        return std::string(text) + "\n";
    }
    // Codes below the layer's bit are taken as errno values; they are small enough for the cast to
    // int.
    if (code < kLayerError) {
        return std::string(std::strerror(static_cast<int>(code))) + "\n";
    }
    return std::nullopt;
}

WindowSystem& processWindowSystem() {
    // Never deleted, so the connection stays open until the process ends. Creating it does not
    // connect yet; the first operation that needs the display does.
    static auto* const system = new XlibWindowSystem;
    return *system;
}

} // namespace tarnwick
