#include "platform/sim/machine/program_files.h"

#include "platform/sim/base/home.h"
#include "platform/sim/machine/cleanup_program.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {

Status installCleanupProgram(const std::string& home) {
    // A machine without the program still works: only a genlock change then
    // reports that its cleanup did not run, and why.
    std::string program;
    if (Status found = findCleanupProgram(program); !found.ok()) {
        reportProblem(found.message());
        return Status::success();
    }
    const std::string link =
        homeFilePath(homeFilePath(home, homefile::kProgramFiles), kCleanupProgram);
    if (Status made = makeDirectories(link.substr(0, link.rfind('/'))); !made.ok())
        return made;
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0 && (S_ISLNK(info.st_mode) || S_ISREG(info.st_mode)))
        unlink(link.c_str());
    if (symlink(program.c_str(), link.c_str()) != 0)
        return Status::failure(link + ": cannot link the cleanup program: " + std::strerror(errno));
    return Status::success();
}

} // namespace kt::sim
