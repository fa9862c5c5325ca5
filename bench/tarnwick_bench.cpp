// Tarnwick's whole run as the board library sees it: start the process, wait
// for its exit. Each repetition is one run, so the median is a run's median.
#include "xvfb_server.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// This process's environment with DISPLAY naming the given display.
std::vector<std::string> environmentFor(const std::string& display) {
    std::vector<std::string> environment{"DISPLAY=" + display};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) {
            environment.emplace_back(*entry);
        }
    }
    return environment;
}

// Runs Tarnwick with its output discarded; its exit status.
int runTarnwick(std::vector<char*>& envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char program[] = TARNWICK_PATH;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) == 0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void TarnwickWholeRun(benchmark::State& state) {
    static tarnwick::testing::XvfbServer xvfb(1280, 1024);
    std::vector<std::string> environment = environmentFor(xvfb.displayName());
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    for (auto _ : state) {
        const int status = runTarnwick(envp);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("Tarnwick did not exit with 0");
            break;
        }
    }
}

BENCHMARK(TarnwickWholeRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
