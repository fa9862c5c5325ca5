// Runs a program to its end with a given command line and environment and
// collects its exit code and both output streams.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ProcessResult {
    int exitCode = -1; // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// With whileExiting set, the program is traced and stopped as it exits,
// before the system releases anything it holds (its windows are still on the
// screen); whileExiting runs during that stop.
ProcessResult runProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment,
                         const std::function<void()>& whileExiting = {});

// This process's environment without DISPLAY, plus the given entries.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra);

} // namespace tarnwick::testing
