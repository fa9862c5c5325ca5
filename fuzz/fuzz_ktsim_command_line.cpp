// ktsim's command line: the input is an argument vector (arguments end at
// NUL bytes), run as the tool runs it against the harness's machine. The
// harness keeps the tool inside that machine: no argument may name a path
// outside the working directory (no '/'), no cable is joined (that command
// runs until stopped) and no configuration file of more than 99,999 bytes is
// made.
#include "fuzz_home.h"
#include "platform/sim/admin/admin.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int ktsimMain(int argc, char** argv); // the tool's main, renamed in this build

namespace {

constexpr size_t kMaxArguments = 16;

std::vector<std::string> argumentsOf(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size && args.size() < kMaxArguments; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    if (!current.empty() && args.size() < kMaxArguments)
        args.push_back(current);
    return args;
}

bool staysInside(const std::vector<std::string>& args) {
    const bool makesConfig = std::find(args.begin(), args.end(), "make-config") != args.end();
    for (const std::string& arg : args) {
        if (arg.find('/') != std::string::npos || arg == "join")
            return false;
        if (makesConfig && arg.find_first_not_of("0123456789") == std::string::npos &&
            arg.size() > 5)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = argumentsOf(data, size);
    if (!staysInside(args))
        return 0;
    // The tool runs in the machine's home, so what it writes stays there;
    // the fuzzer goes back to its own folder after each input, as it reads
    // its corpus by relative paths between runs.
    static const int fuzzerFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fuzzerFolder < 0 || chdir(kt::fuzz::fuzzHome().c_str()) != 0)
        std::abort();
    std::vector<char*> argv;
    std::string name = "ktsim";
    argv.push_back(name.data());
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ktsimMain(int(argv.size() - 1), argv.data());
    // --home names another machine for the rest of the run: back to ours,
    // as the harness made it.
    setenv("KTSIM_HOME", kt::fuzz::fuzzHome().c_str(), 1);
    (void)kt::sim::admin::clearFaults();
    kt::fuzz::resetFuzzHome();
    if (fchdir(fuzzerFolder) != 0)
        std::abort();
    return 0;
}
