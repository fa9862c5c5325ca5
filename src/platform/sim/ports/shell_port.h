// The shell port of the simulated machine. Its Program Files folder is the
// home's "Program Files" directory (machine/program_files.h). Running a program
// maps the Windows path the library builds onto that folder and starts the
// file directly (posix_spawn, no shell), then waits for it.
#pragma once

#include "seam/platform.h"

#include <string>
#include <string_view>

namespace kt::sim {

platform::ShellPort& simShellPort();

// The file a path that the library built names on this machine: below the
// Program Files folder, '\' separates names.
std::string hostPathOf(const std::string& programFiles, std::string_view path);

} // namespace kt::sim
