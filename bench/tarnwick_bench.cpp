// Tarnwick's whole run as the board library sees it: start the process, wait
// for its exit. Each repetition is one run, so the median is a run's median.
#include "xvfb_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

// Runs a program with its output discarded; its exit status.
int runQuietly(char* program, char* argument, std::vector<char*>& envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {program, argument, nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) == 0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

int runTarnwick(std::vector<char*>& envp) {
    char program[] = TARNWICK_PATH;
    return runQuietly(program, nullptr, envp);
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

// A program's whole run against `glxinfo -B` (Debian's mesa-utils), which
// opens the same display, makes a context and prints a few strings. The two
// alternate, so a busy machine slows both alike; the counters are mean
// milliseconds per run and their ratio.
void againstGlxinfo(benchmark::State& state, char* program) {
    static tarnwick::testing::XvfbServer xvfb(1280, 1024);
    char glxinfo[] = "/usr/bin/glxinfo";
    char brief[] = "-B";
    if (access(glxinfo, X_OK) != 0) {
        state.SkipWithError("no /usr/bin/glxinfo (Debian package mesa-utils)");
        return;
    }
    std::vector<std::string> environment = environmentFor(xvfb.displayName());
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    using Clock = std::chrono::steady_clock;
    double programMs = 0;
    double glxinfoMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const int measured = runQuietly(program, nullptr, envp);
        programMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        const int reference = runQuietly(glxinfo, brief, envp);
        glxinfoMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!WIFEXITED(measured) || WEXITSTATUS(measured) != 0 || !WIFEXITED(reference) ||
            WEXITSTATUS(reference) != 0) {
            state.SkipWithError("the program or glxinfo -B failed");
            return;
        }
        ++runs;
    }
    state.counters["programMs"] = programMs / double(runs);
    state.counters["glxinfoMs"] = glxinfoMs / double(runs);
    state.counters["ratio"] = programMs / glxinfoMs;
}

// The target: Tarnwick no slower than `glxinfo -B` (a ratio of at most 1).
void TarnwickAgainstGlxinfo(benchmark::State& state) {
    char tarnwick[] = TARNWICK_PATH;
    againstGlxinfo(state, tarnwick);
}

// Tarnwick without its ten frames. `glxinfo -B` draws nothing, and with
// Mesa's software renderer the first line drawn costs a shader compilation;
// the difference between this ratio and the one above is what the frames add.
void TarnwickWithoutFramesAgainstGlxinfo(benchmark::State& state) {
    char setup[] = TARNWICK_SETUP_PATH;
    againstGlxinfo(state, setup);
}

BENCHMARK(TarnwickAgainstGlxinfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(TarnwickWithoutFramesAgainstGlxinfo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

} // namespace

BENCHMARK_MAIN();
