// The ports of the simulated machine, the platform of every build but Windows.
#include "platform/platform.h"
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
                           .displaySettings = &kt::sim::simDisplaySettingsPort()};
    return simulated;
}

} // namespace kt::platform
