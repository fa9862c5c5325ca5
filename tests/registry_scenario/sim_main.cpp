// The registry scenario against the simulated machine, in a temporary home.
#include "registry_scenario.h"
#include "sim_home.h"

#include <cstdio>
#include <exception>

int main() {
    try {
        kt::test::SimHome home;
        const std::string lines =
            kt::test::runRegistryScenario(*kt::platform::ports().registry, {});
        std::fputs(lines.c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "registry scenario: %s\n", e.what());
        return 1;
    }
}
