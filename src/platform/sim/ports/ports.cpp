// The ports of the simulated machine, the platform of every build but Windows.
#include "platform/sim/ports/clock_port.h"
#include "platform/sim/ports/device_driver_port.h"
#include "platform/sim/ports/display_port.h"
#include "platform/sim/ports/display_settings_port.h"
#include "platform/sim/ports/register_window_port.h"
#include "platform/sim/ports/registry_port.h"
#include "platform/sim/ports/session_port.h"
#include "platform/sim/ports/shell_port.h"
#include "seam/platform.h"

namespace kt::platform {

// The table is built on the first call, and every later call returns the same object. The
// reference is not const, so a pointer replaced through it changes the port for the whole process.
Ports& ports() {
    // The entries must stay in the order in which Ports declares its members, as C++ demands of
    // designated initializers.
    static Ports simulated{.display = &kt::sim::simDisplayPort(),
                           .registry = &kt::sim::simRegistryPort(),
                           .session = &kt::sim::simSessionPort(),
                           .shell = &kt::sim::simShellPort(),
                           .displaySettings = &kt::sim::simDisplaySettingsPort(),
                           .deviceDriver = &kt::sim::simDeviceDriverPort(),
                           .registerWindow = &kt::sim::simRegisterWindowPort(),
                           .clock = &kt::sim::simClockPort()};
    return simulated;
}

} // namespace kt::platform
