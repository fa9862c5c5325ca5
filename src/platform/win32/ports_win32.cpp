/*
 * Builds the process's one set of Windows ports on the first call and hands out the same Ports
 * object afterwards.
 */
#include "platform/win32/backend_win32.h"

namespace kt::platform {

Ports& ports() {
    static win32::Win32Display display;
    static win32::Win32Registry registry;
    static win32::Win32DisplaySettings displaySettings;
    static win32::Win32Session session;
    static win32::Win32Shell shell;
    static win32::Win32DeviceDriver deviceDriver;
    static win32::Win32RegisterWindow registerWindow;
    static win32::Win32Clock clock;
    // Ports holds plain addresses, which stay good after the return because the backends are
    // function-local statics, built before this object and destroyed after it.
    static Ports instance{.display = &display,
                          .registry = &registry,
                          .session = &session,
                          .shell = &shell,
                          .displaySettings = &displaySettings,
                          .deviceDriver = &deviceDriver,
                          .registerWindow = &registerWindow,
                          .clock = &clock};
    return instance;
}

} // namespace kt::platform
