/*
 * Moves the process to the interactive window station and the calling thread to the input desktop,
 * then moves both back on destruction. enter() stops at the first step that fails; leave() reads
 * the handles and flags it left to undo just the steps that were done. The object must be
 * destroyed on the thread that made it, because the desktop is a per-thread setting.
 */
#include "kt/zant/interactive_desktop.h"

namespace kt::zant {
namespace {

platform::SessionPort& session() {
    return *platform::ports().session;
}

} // namespace

// entered_ must stay the last member: enter() fills the others, and default initialisers running
// after it would wipe them.
InteractiveDesktop::InteractiveDesktop() : entered_(enter()) {}

InteractiveDesktop::~InteractiveDesktop() {
    leave();
}

bool InteractiveDesktop::enter() {
    previousStation_ = session().processWindowStation();
    previousDesktop_ = session().threadDesktop();
    if (previousStation_ == nullptr || previousDesktop_ == nullptr)
        return false;
    station_ = session().openWindowStation(platform::session::kInteractiveStation, false,
                                           platform::session::kMaximumAllowed);
    if (station_ == nullptr)
        return false;
    stationSet_ = session().setProcessWindowStation(station_);
    if (!stationSet_)
        return false;
    desktop_ = session().openInputDesktop(0, false, platform::session::kMaximumAllowed);
    if (desktop_ == nullptr)
        return false;
    desktopSet_ = session().setThreadDesktop(desktop_);
    return desktopSet_;
}

// In this order: the remembered station back and "WinSta0" closed, then the
// remembered desktop back and the input desktop closed; only what was done.
void InteractiveDesktop::leave() {
    if (stationSet_)
        session().setProcessWindowStation(previousStation_);
    if (station_ != nullptr)
        session().closeWindowStation(station_);
    if (desktopSet_)
        session().setThreadDesktop(previousDesktop_);
    if (desktop_ != nullptr)
        session().closeDesktop(desktop_);
}

} // namespace kt::zant
