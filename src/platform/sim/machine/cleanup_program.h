// Where the cleanup program is that a new machine links into its Program
// Files folder: named by the user, by the build tree, or found from where the
// program or library carrying the sim is installed. Nothing of the build
// tree is compiled in, so an installed tree works on its own.
#pragma once

#include "platform/sim/base/status.h"

#include <span>
#include <string>
#include <string_view>

namespace kt::sim {

// The environment variable that names the cleanup program (an absolute path).
inline constexpr const char* kCleanupProgramVariable = "KTSIM_CLEANUP_PROGRAM";

// The cleanup program for this process: $KTSIM_CLEANUP_PROGRAM when set; else
// the program the build tree's note beside this object names; else the
// installed program found from this object's own folder. Fails, saying why,
// when there is none.
Status findCleanupProgram(std::string& program);

// The installed cleanup program's path for an object installed in
// `objectFolder` (an absolute path without a trailing slash), by the layout
// `objectFolders` / `cleanupFolder` (relative to the prefix, or absolute):
// the prefix is what remains of objectFolder without the folder it ends in.
// The first candidate, in the order of objectFolders, that `exists` accepts;
// "" when none does.
std::string installedCleanupProgram(std::string_view objectFolder,
                                    std::span<const std::string_view> objectFolders,
                                    std::string_view cleanupFolder, std::string_view cleanupName,
                                    bool (*exists)(const std::string&));

} // namespace kt::sim
