// A second X client that looks at, and pokes, what another client shows:
// finds windows by title, reads screen pixels, resizes and exposes windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick::testing {

struct WindowInfo {
    unsigned long id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool overrideRedirect = false;
};

class ScreenObserver {
public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit ScreenObserver(const std::string& displayName);
    ~ScreenObserver();
    ScreenObserver(const ScreenObserver&) = delete;
    ScreenObserver& operator=(const ScreenObserver&) = delete;

    // The top-level window with this title, if there is one.
    std::optional<WindowInfo> findWindow(const std::string& title);
    // The colour on the screen at (x, y) as 0xRRGGBB.
    uint32_t screenPixel(int x, int y);
    void placeWindow(unsigned long window, int x, int y, int width, int height);
    // Makes the server send the window an exposure of its whole area.
    void exposeWindow(unsigned long window);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace tarnwick::testing
