// What a machine with a video-processor device gets in its home: the sample
// configuration file of each mode, and the device service's "FPGAFile"
// registry values naming them.
#pragma once

#include "platform/sim/base/status.h"
#include "platform/sim/description/machine.h"
#include "platform/sim/registry/registry.h"

#include <string>

namespace kt::sim {

// The registry key of a mode's configuration file (mode 1 or 2).
std::string obxServiceKey(uint32_t mode);

// The longest configuration path the board library reads (81 bytes with the NUL).
inline constexpr size_t kMaxConfigurationPath = 80;

// Writes <home>/obx/<Mode>.kbx for both modes and points "FPGAFile" at them.
// A home whose paths would be longer than the library reads gets `notice`.
Status installVideoProcessorFiles(const std::string& home, SqliteRegistry& registry,
                                  std::string& notice);

} // namespace kt::sim
