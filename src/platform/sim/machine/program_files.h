// The simulated machine's Program Files folder: the home's "Program Files"
// directory. Every new machine gets the cleanup program there, as a link to
// the Tarnwick of this build.
#pragma once

#include "platform/sim/base/status.h"

#include <string>
#include <string_view>

namespace kt::sim {

// The cleanup program's place below the Program Files folder.
inline constexpr std::string_view kCleanupProgram =
    "Brenmoor/Corvalt/ktControl/Server/Tarnwick.exe";

// Links the cleanup program into the home's Program Files folder, replacing
// a link or file already there.
Status installCleanupProgram(const std::string& home);

} // namespace kt::sim
