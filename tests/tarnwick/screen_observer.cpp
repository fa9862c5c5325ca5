/*
 * Looks at another client's windows and at the screen through an X connection of its own, which
 * the constructor opens and the destructor closes. findWindow searches the direct children of the
 * root window, and the id it returns is what placeWindow and exposeWindow take. Those two end with
 * XSync, so the server has handled the request when they return. screenPixel reads from the root
 * window and turns the server's pixel layout into 0xRRGGBB.
 */
#include "screen_observer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace tarnwick::testing {

struct ScreenObserver::Connection {
    Display* display;
};

namespace {

std::optional<std::string> titleOf(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return std::nullopt;
    }
    // Xlib allocated the name, so it is copied before being freed.
    std::string title(name);
    XFree(name);
    return title;
}

// Scales a colour channel of any width to 8 bits.
uint32_t channel(unsigned long pixel, unsigned long mask) {
    // Without this check the loop below would never find a set bit to stop at.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    // For a 5-bit mask of 0xF800 the shift is 11 and the maximum 31, so 31 becomes 255 and 16
    // becomes 16 * 255 / 31 = 131.
    const unsigned long max = mask >> shift;
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

ScreenObserver::ScreenObserver(const std::string& displayName)
    : connection_(std::make_unique<Connection>(Connection{XOpenDisplay(displayName.c_str())})) {
    // A throwing constructor means the destructor does not run, so XCloseDisplay never gets the
    // null display.
    if (connection_->display == nullptr) {
        throw std::runtime_error("cannot open display " + displayName);
    }
}

ScreenObserver::~ScreenObserver() {
    XCloseDisplay(connection_->display);
}

std::optional<WindowInfo> ScreenObserver::findWindow(const std::string& title) {
    Display* display = connection_->display;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    std::optional<WindowInfo> found;
    // Children come in stacking order from the bottom up, so among equal titles the lowest window
    // wins.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (titleOf(display, children[i]) == title &&
            XGetWindowAttributes(display, children[i], &attributes) != 0) {
            found = WindowInfo{children[i],
                               attributes.x,
                               attributes.y,
                               attributes.width,
                               attributes.height,
                               attributes.map_state == IsViewable,
                               attributes.override_redirect == True};
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

uint32_t ScreenObserver::screenPixel(int x, int y) {
    Display* display = connection_->display;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("cannot read the screen");
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const uint32_t rgb = channel(pixel, image->red_mask) << 16 |
                         channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask);
    XDestroyImage(image);
    return rgb;
}

void ScreenObserver::placeWindow(unsigned long window, int x, int y, int width, int height) {
    XMoveResizeWindow(connection_->display, window, x, y, static_cast<unsigned int>(width),
                      static_cast<unsigned int>(height));
    XSync(connection_->display, False);
}

void ScreenObserver::exposeWindow(unsigned long window) {
    // A width and height of 0 reach to the window's far edges, and True asks for the exposure
    // events.
    XClearArea(connection_->display, window, 0, 0, 0, 0, True);
    XSync(connection_->display, False);
}

} // namespace tarnwick::testing
