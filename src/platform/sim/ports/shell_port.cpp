#include "platform/sim/ports/shell_port.h"

#include "platform/sim/base/home.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/program_files.h"
#include "seam/guarded.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kt::sim {
namespace {

using Json = nlohmann::ordered_json;

// What SHGetFolderPathA answers.
constexpr int32_t kFolderMissing = 1;                     // S_FALSE: known, but not there
constexpr int32_t kFailed = int32_t(0x80004005);          // E_FAIL
constexpr int32_t kInvalidArgument = int32_t(0x80070057); // E_INVALIDARG

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string programFilesOf(const SimMachine& machine) {
    return homeFilePath(machine.home(), homefile::kProgramFiles);
}

int32_t folderAnswer(const SimMachine& machine, const Switches& switches, int32_t folder,
                     std::string& path) {
    if (folder != platform::shell::kProgramFilesFolder)
        return kInvalidArgument;
    if (switches.noProgramFiles != 0)
        return kFailed;
    path = programFilesOf(machine);
    if (path.size() >= platform::shell::kMaxPath)
        return kFailed; // a path the system could not hand out
    return isDirectory(path) ? platform::shell::kOk : kFolderMissing;
}

// Starts `file` with no arguments but its own name and waits for it. Nothing
// when it could not start; else its exit status (128 + n for a signal n).
// A program started this way on the real system has no console, so what it
// prints is seen by nobody; here it goes to the home's program log instead.
std::optional<int> spawnAndWait(const std::string& file, const std::string& log) {
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, file.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 0; // it ran; its status is lost, and nobody examines it
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SimShellPort final : public platform::ShellPort {
public:
    int32_t folderPath(int32_t folder, uint32_t, char* path) noexcept override {
        return platform::guarded(kFailed, [&] { return findFolder(folder, path); });
    }

    bool runProgram(const char* path) noexcept override {
        return platform::guarded(false, [&] { return run(path); });
    }

private:
    static int32_t findFolder(int32_t folder, char* path) {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        std::string answer;
        const int32_t result = folderAnswer(*machine, machine->switches(), folder, answer);
        if (result == platform::shell::kOk && path != nullptr)
            std::memcpy(path, answer.c_str(), answer.size() + 1);
        if (machine->switches().trace == 0)
            return result; // no JSON object is built, as its destructor allocates
        platform::guarded([&] {
            machine->traceEvent("shell", Json{{"op", "folderPath"},
                                              {"folder", folder},
                                              {"path", answer},
                                              {"ok", result == platform::shell::kOk}});
        });
        return result;
    }

    static bool run(const char* path) {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const std::string asked = path != nullptr ? path : "";
        const std::string file = hostPathOf(programFilesOf(*machine), asked);
        const bool hidden = machine->switches().noCleanupProgram != 0 &&
                            file == homeFilePath(programFilesOf(*machine), kCleanupProgram);
        std::optional<int> exitCode;
        if (!hidden && isRegularFile(file))
            exitCode = spawnAndWait(file, homeFilePath(machine->home(), homefile::kProgramOutput));
        // The program has run: a trace line that cannot be written must not
        // make it look as if it had not.
        if (machine->switches().trace == 0)
            return exitCode.has_value();
        platform::guarded([&] {
            Json line{{"op", "runProgram"},
                      {"path", asked},
                      {"file", file},
                      {"ok", exitCode.has_value()}};
            if (exitCode)
                line["exitCode"] = *exitCode;
            machine->traceEvent("shell", line);
        });
        return exitCode.has_value();
    }
};

} // namespace

std::string hostPathOf(const std::string& programFiles, std::string_view path) {
    std::string file(path);
    const size_t tail =
        path.substr(0, programFiles.size()) == programFiles ? programFiles.size() : 0;
    for (size_t i = tail; i < file.size(); ++i)
        if (file[i] == '\\')
            file[i] = '/';
    return file;
}

platform::ShellPort& simShellPort() {
    static SimShellPort port;
    return port;
}

} // namespace kt::sim
