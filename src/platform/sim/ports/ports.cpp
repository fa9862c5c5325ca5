// The ports of the simulated machine, the platform of every build but Windows.
#include "platform/platform.h"
#include "platform/sim/device_port.h"
#include "platform/sim/display_port.h"
#include "platform/sim/display_settings_port.h"
#include "platform/sim/registry_port.h"
#include "platform/sim/session_port.h"
#include "platform/sim/shell_port.h"

namespace kt::platform {

Ports& ports() {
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
