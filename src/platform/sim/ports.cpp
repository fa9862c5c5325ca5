// The ports of the simulated machine, the platform of every build but Windows.
#include "platform/platform.h"
#include "platform/sim/display_port.h"
#include "platform/sim/display_settings_port.h"
#include "platform/sim/registry_port.h"

namespace kt::platform {

Ports& ports() {
    static Ports simulated{&kt::sim::simDisplayPort(), &kt::sim::simRegistryPort(),
                           &kt::sim::simDisplaySettingsPort()};
    return simulated;
}

} // namespace kt::platform
