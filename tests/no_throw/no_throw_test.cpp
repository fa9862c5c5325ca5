// Nothing throws through an exported function, whatever allocation fails.
// Each case runs one call of a kind again and again, failing its first
// allocation, then its second, and so on, until a run meets no failure: every
// run must answer with one of the call's result codes (never an exception,
// never std::terminate), and the last run, undisturbed, must succeed, so an
// earlier failure left nothing broken behind it.
#include "failing_allocator.h"
#include "kt/obx.h"
#include "kt/zant.h"
#include "seam/platform.h"
#include "sim_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using kt::platform::ports;
using kt::test::SimHome;

// Far more allocations than any call here makes: a call still allocating
// after this many runs is reported, not waited for.
constexpr int64_t kMostRuns = 20000;

// Said by the terminate handler: the case and run that ended the process.
const char* gCase = "";
int64_t gRun = 0;

[[noreturn]] void reportTerminate() {
    std::fprintf(stderr, "std::terminate in case %s with allocation %lld failing\n", gCase,
                 static_cast<long long>(gRun));
    std::abort();
}

// One call of a kind. `run` answers the call's result code; `results` lists
// every code the call may answer, `success` the one an undisturbed run gives.
struct Case {
    const char* name;
    const char* preset;
    std::function<int32_t(ZantContext)> run;
    std::set<int32_t> results;
    int32_t success;
};

const std::set<int32_t> kZantResults = {ZANT_NO_ERROR, ZANT_INVALID_PARAMETER,
                                        ZANT_FUNCTION_NOT_SUPPORTED, ZANT_DEVICE_NOT_FOUND};
const std::set<int32_t> kObxResults = {OBX_ERROR_NO_ERROR, OBX_ERROR_INVALID_PARAMETER,
                                       OBX_ERROR_PROGRAMMING_DEVICE, OBX_ERROR_DEVICE_NOT_PRESENT};
// The direct port calls answer 0 when every step succeeded, else 1.
const std::set<int32_t> kSteps = {0, 1};

int32_t allOf(std::initializer_list<bool> steps) {
    for (bool ok : steps)
        if (!ok)
            return 1;
    return 0;
}

int32_t initAndTakedown(ZantContext) {
    const ZantContext context = zantInit();
    zantTakedown(context);
    return context != nullptr ? ZANT_NO_ERROR : ZANT_DEVICE_NOT_FOUND;
}

int32_t registryRoundTrip(ZantContext context) {
    uint32_t value = 0;
    const int32_t set = zantSetMaxAnisotropy(context, 4);
    const int32_t got = zantGetMaxAnisotropy(context, &value);
    return set != ZANT_NO_ERROR ? set : got;
}

int32_t shutterPhase(ZantContext) {
    int phase = 0;
    const int set = obxSetShutterPhase(3);
    const int got = obxGetShutterPhase(&phase);
    return set != OBX_ERROR_NO_ERROR ? set : got;
}

int32_t devicePresent(ZantContext) {
    int present = 0;
    const int result = obxIsObxPresent(&present);
    return result == OBX_ERROR_NO_ERROR && present == 1 ? OBX_ERROR_NO_ERROR
                                                        : OBX_ERROR_DEVICE_NOT_PRESENT;
}

int32_t sessionSteps(ZantContext) {
    kt::platform::SessionPort& session = *ports().session;
    const kt::platform::WindowStation own = session.processWindowStation();
    const kt::platform::Desktop desktop = session.threadDesktop();
    const kt::platform::WindowStation station = session.openWindowStation(
        kt::platform::session::kInteractiveStation, false, kt::platform::session::kMaximumAllowed);
    const bool closed = station != nullptr && session.closeWindowStation(station);
    return allOf({own != nullptr, desktop != nullptr, station != nullptr, closed});
}

int32_t shellSteps(ZantContext) {
    char path[kt::platform::shell::kMaxPath] = {};
    const int32_t found = ports().shell->folderPath(kt::platform::shell::kProgramFilesFolder,
                                                    kt::platform::shell::kCurrentPath, path);
    // Nothing is installed at this path: the call must answer, and say no.
    const bool started = ports().shell->runProgram("C:\\no such program.exe");
    return allOf({found == kt::platform::shell::kOk, path[0] != '\0', !started});
}

int32_t clockSteps(ZantContext) {
    ports().clock->sleep(1);
    return 0;
}

// clang-format off
const Case kCases[] = {
    {"zantInit",                      "720q", initAndTakedown, kZantResults, ZANT_NO_ERROR},
    {"zantSetSystemCurrentVideoMode", "720q",
     [](ZantContext c) { return zantSetSystemCurrentVideoMode(c, 0, 1024, 768, 75); },
     kZantResults, ZANT_NO_ERROR},
    {"zantSetGenlockMode",            "720q",
     [](ZantContext c) { return zantSetGenlockMode(c, ZANT_GENLOCK_SLAVE_EXTERNAL); },
     kZantResults, ZANT_NO_ERROR},
    {"zantMaxAnisotropy",             "720q", registryRoundTrip, kZantResults, ZANT_NO_ERROR},
    {"obxShutterPhase",               "720q", shutterPhase,      kObxResults,  OBX_ERROR_NO_ERROR},
    {"obxIsObxPresent",               "720q", devicePresent,     kObxResults,  OBX_ERROR_NO_ERROR},
    {"sessionPort",                   "720q", sessionSteps,      kSteps,       0},
    {"shellPort",                     "720q", shellSteps,        kSteps,       0},
    {"clockPort",                     "720q", clockSteps,        kSteps,       0},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class FailEachAllocation : public ::testing::TestWithParam<Case> {};

TEST_P(FailEachAllocation, EveryRunAnswersAResultCode) {
    const Case& c = GetParam();
    SimHome home(c.preset);
    kt::sim::Machine machine = home.machine();
    machine.clock = kt::sim::ClockKind::Virtual; // the clock case needs no real waiting
    home.setMachine(machine);
    const ZantContext context = zantInit();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(c.run(context), c.success) << "with every allocation served";

    const std::terminate_handler previous = std::set_terminate(reportTerminate);
    gCase = c.name;
    std::vector<int64_t> failedRuns; // runs that met their failure
    int32_t last = -1;
    bool undisturbed = false;
    for (gRun = 1; gRun <= kMostRuns && !undisturbed; ++gRun) {
        kt::test::failAllocation(gRun);
        int32_t result = 0;
        bool threw = false;
        try {
            result = c.run(context);
        } catch (...) {
            threw = true;
        }
        undisturbed = !kt::test::stopFailing();
        ASSERT_FALSE(threw) << "an exception left the call with allocation " << gRun << " failing";
        EXPECT_TRUE(c.results.contains(result))
            << "result " << result << " with allocation " << gRun << " failing";
        last = result;
    }
    std::set_terminate(previous);
    zantTakedown(context);
    ASSERT_TRUE(undisturbed) << "still allocating after " << kMostRuns << " runs";
    EXPECT_EQ(last, c.success) << "the undisturbed run, after " << gRun - 2 << " failed ones";
    std::printf("%s: %lld allocations failed in turn\n", c.name, static_cast<long long>(gRun - 2));
}

INSTANTIATE_TEST_SUITE_P(Calls, FailEachAllocation, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
