// The registry scenario against the Win32 backend, as a Windows program.
#include "platform/win32/backend_win32.h"
#include "registry_scenario.h"

#include <cstdio>

int main() {
    kt::platform::win32::Win32Registry registry;
    const std::string lines = kt::test::runRegistryScenario(registry, {true});
    std::fputs(lines.c_str(), stdout);
    return 0;
}
