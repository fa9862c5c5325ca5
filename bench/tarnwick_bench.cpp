// Tarnwick's whole run, from process start to exit, in turns with its
// yardstick gl_frame (a small GL program that opens a window, makes a context
// current and draws and finishes one frame of one line), on an Xvfb server
// of its own. Target: Tarnwick, which draws ten frames, at most 1.1 x the
// yardstick. Tarnwick without its frames (tarnwick_setup) is shown beside it.
// Prints rows of ./run bench's table.
#include "interleaved.h"
#include "xvfb_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 15;

// This process's environment with DISPLAY naming the given display.
std::vector<std::string> environmentFor(const std::string& display) {
    std::vector<std::string> environment{"DISPLAY=" + display};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.emplace_back(*entry);
    return environment;
}

// Runs a program with its output discarded; exits when it fails.
void runQuietly(const char* path, std::vector<char*>& envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, path, &actions, nullptr, argv, envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tarnwick_bench: %s failed\n", path);
        std::exit(1);
    }
}

} // namespace

int main() {
    tarnwick::testing::XvfbServer xvfb(1280, 1024);
    std::vector<std::string> environment = environmentFor(xvfb.displayName());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    auto yardstick = [&] { runQuietly(GL_FRAME_PATH, envp); };
    const bench::Turns whole =
        bench::inTurns(kRounds, 1, [&] { runQuietly(TARNWICK_PATH, envp); }, yardstick);
    bench::printTurns("Tarnwick run against one GL frame", whole, "ns", 1.1);
    const bench::Turns setup =
        bench::inTurns(kRounds, 1, [&] { runQuietly(TARNWICK_SETUP_PATH, envp); }, yardstick);
    char spread[64];
    std::snprintf(spread, sizeof spread, "%.2f-%.2f", setup.lowest, setup.highest);
    bench::printRow("Tarnwick without its frames, against one GL frame", setup.figure,
                    setup.floor, "ns", setup.ratio, spread, "-");
    return 0;
}
