// machine.json: the simulated machine's description, as any file in a home
// may hold it. Whatever parses must serialise to text that parses again.
#include "platform/sim/description/machine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto machine =
        kt::sim::parseMachine(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!machine)
        return 0;
    const std::string text = kt::sim::serializeMachine(*machine);
    if (!kt::sim::parseMachine(text, error))
        std::abort(); // a machine the sim wrote that it cannot read back
    return 0;
}
