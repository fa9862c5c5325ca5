// Named machines that `ktsim init --preset NAME` and the tests start from.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/description/registry_seed.h"

#include <span>
#include <string_view>

namespace kt::sim {

struct Preset {
    std::string_view name;
    std::string_view summary;
    Machine (*build)(std::string_view name);
    RegistryShape registry;
};

std::span<const Preset> presets();

// Null when no preset has that name.
const Preset* findPreset(std::string_view name);

// The machine a new home gets: a Vantix 720q (device id 0x508, 4 chips).
inline constexpr std::string_view kDefaultPreset = "720q";

} // namespace kt::sim
