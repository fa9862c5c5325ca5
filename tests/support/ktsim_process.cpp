// Running the ktsim tool, or another program of ours, as its own process, as
// a person would.
#include "child_process.h"
#include "sim_home.h"

#include <cerrno>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The child is started with this process's environment, which is how a KTSIM_HOME set by SimHome
// reaches it.
extern char** environ;

namespace kt::test {
namespace {

// Reads both pipes until both close, so neither can fill up and stall the child.
void drain(Pipe& out, Pipe& err, ProcessResult& result) {
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // errno is looked at only when read returned -1; an interrupted read leaves the pipe
            // open for the next round.
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips entries with a negative descriptor, so a closed pipe no longer wakes
                // the loop while the other is still being read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

std::string ktsimPath() {
    return KT_KTSIM_PATH;
}

ProcessResult runKtsim(const std::vector<std::string>& args) {
    return runProgram(ktsimPath(), args);
}

ProcessResult runProgram(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argvStrings{path};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These pointers reach into argvStrings, which must therefore be complete before they are
    // taken and stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + path);
    // While this process holds a write end, read never reports end of file and drain would wait
    // forever.
    out.closeWrite();
    err.closeWrite();

    ProcessResult result;
    // Draining comes before waitpid, because a child blocked on a full pipe would never exit.
    drain(out, err, result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that calls exit(3) gives 3; one killed by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace kt::test
