#include "kt/zant/cleanup_launch.h"

#include "kt/zant.h"
#include "kt/zant/interactive_desktop.h"
#include "seam/platform.h"

#include <cstring>

namespace kt::zant {
namespace {

namespace shell = platform::shell;

constexpr size_t kCommandCapacity = shell::kMaxPath;

// The program's path: the command line without its quotes. False when the
// quoted form would not fit the command line's 260 characters.
bool cleanupProgramPath(const char* folder, char (&path)[kCommandCapacity]) {
    const size_t folderLength = std::strlen(folder);
    const size_t tailLength = sizeof kCleanupProgramTail - 1;
    if (folderLength == 0 || 1 + folderLength + tailLength + 1 + 1 > kCommandCapacity)
        return false; // quote, path, quote, terminator
    std::memcpy(path, folder, folderLength);
    std::memcpy(path + folderLength, kCleanupProgramTail, tailLength + 1);
    return true;
}

// Finds the program below the Program Files folder and runs it directly,
// never through a command interpreter: the quotes of the command line are
// only its quoting, and no character of the folder's path can become a
// command.
bool startCleanupProgram(platform::ShellPort& port) {
    char folder[shell::kMaxPath] = {};
    if (port.folderPath(shell::kProgramFilesFolder, shell::kCurrentPath, folder) != shell::kOk)
        return false;
    folder[sizeof folder - 1] = '\0';
    char path[kCommandCapacity];
    return cleanupProgramPath(folder, path) && port.runProgram(path);
}

} // namespace

int32_t runCleanupProgram() {
    const InteractiveDesktop desktop;
    const bool ran = desktop.entered() && startCleanupProgram(*platform::ports().shell);
    return ran ? ZANT_NO_ERROR : ZANT_DEVICE_NOT_FOUND;
}

} // namespace kt::zant
