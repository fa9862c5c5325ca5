#include "platform/win32/backend_win32.h"

namespace kt::platform {

Ports& ports() {
    static win32::Win32Display display;
    static win32::Win32Registry registry;
    static win32::Win32DeviceDriver deviceDriver;
    static win32::Win32RegisterWindow registerWindow;
    static win32::Win32Clock clock;
    static Ports instance{.display = &display,
                          .registry = &registry,
                          .deviceDriver = &deviceDriver,
                          .registerWindow = &registerWindow,
                          .clock = &clock};
    return instance;
}

} // namespace kt::platform
