#include "kt/zant/cleanup_launch.h"

#include "kt/zant.h"
#include "platform/platform.h"

#include <cstring>

namespace kt::zant {
namespace {

using platform::Desktop;
using platform::WindowStation;
namespace session = platform::session;
namespace shell = platform::shell;

constexpr size_t kCommandCapacity = shell::kMaxPath;

// What the launch changed, undone in one fixed order: the station put back
// and "WinSta0" closed, then the desktop put back and the input desktop
// closed. Only what was done is undone.
struct SessionSwitch {
    WindowStation savedStation = nullptr;
    Desktop savedDesktop = nullptr;
    WindowStation openedStation = nullptr;
    Desktop openedDesktop = nullptr;
    bool stationEntered = false;
    bool desktopEntered = false;

    void restore(platform::SessionPort& port) const {
        if (stationEntered)
            port.setProcessWindowStation(savedStation);
        if (openedStation != nullptr)
            port.closeWindowStation(openedStation);
        if (desktopEntered)
            port.setThreadDesktop(savedDesktop);
        if (openedDesktop != nullptr)
            port.closeDesktop(openedDesktop);
    }
};

// Moves the process to "WinSta0" and the thread to the input desktop; false
// at the first call that fails.
bool enterInteractiveDesktop(platform::SessionPort& port, SessionSwitch& change) {
    change.openedStation =
        port.openWindowStation(session::kInteractiveStation, false, session::kMaximumAllowed);
    if (change.openedStation == nullptr)
        return false;
    change.stationEntered = port.setProcessWindowStation(change.openedStation);
    if (!change.stationEntered)
        return false;
    change.openedDesktop = port.openInputDesktop(0, false, session::kMaximumAllowed);
    if (change.openedDesktop == nullptr)
        return false;
    change.desktopEntered = port.setThreadDesktop(change.openedDesktop);
    return change.desktopEntered;
}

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
    platform::SessionPort& port = *platform::ports().session;
    SessionSwitch change;
    change.savedStation = port.processWindowStation();
    change.savedDesktop = port.threadDesktop();
    if (change.savedStation == nullptr || change.savedDesktop == nullptr)
        return ZANT_DEVICE_NOT_FOUND;
    const bool ran =
        enterInteractiveDesktop(port, change) && startCleanupProgram(*platform::ports().shell);
    change.restore(port);
    return ran ? ZANT_NO_ERROR : ZANT_DEVICE_NOT_FOUND;
}

} // namespace kt::zant
