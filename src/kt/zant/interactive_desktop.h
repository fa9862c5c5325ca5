// The interactive window station ("WinSta0") and its input desktop, entered
// for the length of a call that must act on the desktop the user sees (a
// display mode change, the post-genlock cleanup program) and left again.
#pragma once

#include "seam/platform.h"

namespace kt::zant {

class InteractiveDesktop {
public:
    // Remembers the process window station and the thread's desktop, then
    // enters "WinSta0" and the input desktop. entered() tells whether all of
    // it worked; whatever was done is undone by the destructor either way.
    InteractiveDesktop();
    ~InteractiveDesktop();
    InteractiveDesktop(const InteractiveDesktop&) = delete;
    InteractiveDesktop& operator=(const InteractiveDesktop&) = delete;

    bool entered() const { return entered_; }

private:
    bool enter();
    void leave();

    platform::WindowStation previousStation_ = nullptr;
    platform::Desktop previousDesktop_ = nullptr;
    platform::WindowStation station_ = nullptr; // "WinSta0", once opened
    platform::Desktop desktop_ = nullptr;       // the input desktop, once opened
    bool stationSet_ = false;
    bool desktopSet_ = false;
    bool entered_ = false;
};

} // namespace kt::zant
