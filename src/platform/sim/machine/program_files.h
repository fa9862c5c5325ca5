// The simulated machine's Program Files folder: the home's "Program Files"
// directory. Every new machine gets the cleanup program there, as a link to
// the Tarnwick that findCleanupProgram names (cleanup_program.h).
#pragma once

#include "platform/sim/base/status.h"

#include <string>
#include <string_view>

namespace kt::sim {

// The cleanup program's place below the Program Files folder.
inline constexpr std::string_view kCleanupProgram =
    "Brenmoor/Corvalt/ktControl/Server/Tarnwick.exe";

// Links the cleanup program into the home's Program Files folder, replacing
// a link or file already there. Where there is no cleanup program to link,
// tells the user why and leaves the folder as it is.
Status installCleanupProgram(const std::string& home);

} // namespace kt::sim
