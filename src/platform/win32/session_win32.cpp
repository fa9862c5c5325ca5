/*
 * Reads, opens, switches and closes window stations and desktops through the matching user32
 * calls, turning BOOL results into bool. Opening does not switch: a caller opens an object, makes
 * it current for the process or the thread, and closes its handle once it is no longer in use.
 */
#include <windows.h>

#include "platform/win32/backend_win32.h"

namespace kt::platform::win32 {
namespace {

HWINSTA toStation(WindowStation station) {
    return static_cast<HWINSTA>(station);
}

HDESK toDesktop(Desktop desktop) {
    return static_cast<HDESK>(desktop);
}

} // namespace

WindowStation Win32Session::processWindowStation() noexcept {
    return GetProcessWindowStation();
}

Desktop Win32Session::threadDesktop() noexcept {
    // This handle is borrowed from the system and needs no closeDesktop, unlike one from
    // openInputDesktop.
    return GetThreadDesktop(GetCurrentThreadId());
}

WindowStation Win32Session::openWindowStation(const char* name, bool inherit,
                                              uint32_t access) noexcept {
    return OpenWindowStationA(name, inherit ? TRUE : FALSE, access);
}

bool Win32Session::setProcessWindowStation(WindowStation station) noexcept {
    return SetProcessWindowStation(toStation(station)) != FALSE;
}

bool Win32Session::closeWindowStation(WindowStation station) noexcept {
    return CloseWindowStation(toStation(station)) != FALSE;
}

Desktop Win32Session::openInputDesktop(uint32_t flags, bool inherit, uint32_t access) noexcept {
    return OpenInputDesktop(flags, inherit ? TRUE : FALSE, access);
}

bool Win32Session::setThreadDesktop(Desktop desktop) noexcept {
    // The system refuses the switch while the calling thread owns windows or hooks on its present
    // desktop.
    return SetThreadDesktop(toDesktop(desktop)) != FALSE;
}

bool Win32Session::closeDesktop(Desktop desktop) noexcept {
    return CloseDesktop(toDesktop(desktop)) != FALSE;
}

} // namespace kt::platform::win32
