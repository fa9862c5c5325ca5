#include "platform/sim/machine/program_files.h"

#include "platform/sim/base/home.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {

Status installCleanupProgram(const std::string& home) {
    const std::string link =
        homeFilePath(homeFilePath(home, homefile::kProgramFiles), kCleanupProgram);
    if (Status made = makeDirectories(link.substr(0, link.rfind('/'))); !made.ok())
        return made;
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0 && (S_ISLNK(info.st_mode) || S_ISREG(info.st_mode)))
        unlink(link.c_str());
    if (symlink(KT_SIM_CLEANUP_PROGRAM, link.c_str()) != 0)
        return Status::failure(link + ": cannot link the cleanup program: " + std::strerror(errno));
    return Status::success();
}

} // namespace kt::sim
