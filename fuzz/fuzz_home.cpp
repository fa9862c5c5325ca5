#include "fuzz_home.h"

#include "platform/sim/admin/admin.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kt::fuzz {
namespace {

[[noreturn]] void giveUp(const char* what, const std::string& why) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, why.c_str());
    std::abort();
}

void check(const kt::sim::Status& status, const char* what) {
    if (!status.ok())
        giveUp(what, status.message());
}

void initialise() {
    check(kt::sim::admin::initMachine("720q", true), "initMachine");
    kt::sim::Machine machine;
    check(kt::sim::admin::readMachine(machine), "readMachine");
    machine.clock = kt::sim::ClockKind::Virtual;
    machine.trace = false;
    check(kt::sim::admin::writeMachine(machine), "writeMachine");
}

std::string makeHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        giveUp("mkdtemp", pattern);
    setenv("KTSIM_HOME", pattern.c_str(), 1);
    initialise();
    // The home goes when the process ends normally; a crash leaves it for
    // the person who looks at the crash. The path outlives every static.
    static const std::string* const removed = new std::string(pattern);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*removed, ignored);
    });
    return pattern;
}

} // namespace

const std::string& fuzzHome() {
    static const std::string home = makeHome();
    return home;
}

void resetFuzzHome() {
    fuzzHome();
    initialise();
}

} // namespace kt::fuzz
