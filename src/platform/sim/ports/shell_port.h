// The shell port of the simulated machine. Its Program Files folder is the
// home's "Program Files" directory; every new machine gets the cleanup
// program there, as a link to the Tarnwick of this build. Running a program
// maps the Windows path the library builds onto that folder and starts the
// file directly (posix_spawn, no shell), then waits for it.
#pragma once

#include "platform/sim/base/status.h"
#include "seam/platform.h"

#include <string>
#include <string_view>

namespace kt::sim {

platform::ShellPort& simShellPort();

// The cleanup program's place below the Program Files folder.
inline constexpr std::string_view kCleanupProgram =
    "Brenmoor/Corvalt/ktControl/Server/Tarnwick.exe";

// Links the cleanup program into the home's Program Files folder, replacing
// a link or file already there.
Status installCleanupProgram(const std::string& home);

// The file a path that the library built names on this machine: below the
// Program Files folder, '\' separates names.
std::string hostPathOf(const std::string& programFiles, std::string_view path);

} // namespace kt::sim
