/*
 * Finds the sim's state folder from the environment, creates it, and serializes processes that
 * change it through a lock file. The folder has to exist before a HomeLock is built, because
 * opening the lock file creates no directories.
 */
#include "platform/sim/home.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {
namespace {

// A variable set to an empty string counts as unset, so the callers move on to their next choice.
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string userHome() {
    if (const char* home = nonEmptyEnv("HOME"))
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return ".";
}

} // namespace

std::string resolveHomePath() {
    if (const char* home = nonEmptyEnv("KTSIM_HOME"))
        return home;
    if (const char* state = nonEmptyEnv("XDG_STATE_HOME"))
        return std::string(state) + "/ktsim";
    return userHome() + "/.local/state/ktsim";
}

std::string homeFilePath(std::string_view home, std::string_view file) {
    std::string path(home);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += file;
    return path;
}

Status makeDirectories(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b" creates "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return Status::failure(prefix + ": cannot create directory: " + std::strerror(errno));
        // Leaving here matters, as npos + 1 wraps to 0 and would restart the search.
        if (slash == std::string::npos)
            break;
    }
    // EEXIST also comes back for a plain file, so only this check proves that the path is a
    // directory.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Status::failure(path + ": not a directory");
    return Status::success();
}

HomeLock::HomeLock(const std::string& home) {
    const std::string path = homeFilePath(home, homefile::kLock);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = path + ": cannot open: " + std::strerror(errno);
        return;
    }
    // flock waits for the holder, and a signal only restarts the wait. The lock belongs to this
    // open descriptor, so a second HomeLock on the same home in one process would wait for the
    // first.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        error_ = path + ": cannot lock: " + std::strerror(errno);
        close(fd_);
        // Marks the lock as not held and keeps the destructor from closing the descriptor again.
        fd_ = -1;
        return;
    }
}

HomeLock::~HomeLock() {
    if (fd_ >= 0)
        close(fd_); // closing drops the lock
}

} // namespace kt::sim
