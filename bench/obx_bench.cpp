// The video-processor device's configuration load through the shipped
// libobx.so (opened with dlopen): obxSetMode(OBX_MODE_STEREO) with a 4 MiB
// configuration file, on the virtual clock (the settle waits return at once)
// with tracing off, in bytes of configuration per second (target: 10 MB/s).
// The machine is set up through the sim's admin API linked into this program,
// which the library does not see. Prints a row of ./run bench's table.
#include "kt/obx.h"
#include "platform/sim/admin/admin.h"
#include "platform/sim/admin/admin_device.h"
#include "platform/sim/device/device_setup.h"

#include "bench_machine.h"
#include "interleaved.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPayloadBytes = 4u << 20;
constexpr int kRounds = 7;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "obx_bench: %s\n", what);
    std::exit(1);
}

// The home's stereo configuration becomes a 4 MiB file; the clock virtual,
// tracing off.
void setUp(const std::string& home) {
    namespace admin = kt::sim::admin;
    kt::sim::Machine machine;
    const std::string config = home + "/stereo-4m.kbx";
    std::vector<uint8_t> value(config.begin(), config.end());
    value.push_back(0);
    if (!admin::initMachine("720q", false).ok() || !admin::readMachine(machine).ok() ||
        !admin::writeConfigurationFile(config, 2, kPayloadBytes, "bench").ok() ||
        !admin::setRegistryValue(kt::sim::obxServiceKey(2), "FPGAFile", 1, value).ok())
        die("cannot set up the simulated machine");
    machine.clock = kt::sim::ClockKind::Virtual;
    machine.trace = false;
    if (!admin::writeMachine(machine).ok())
        die("cannot write the machine");
}

} // namespace

int main() {
    bench::BenchHome home("obx-bench");
    setUp(home.path());
    void* library = dlopen(OBX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        die(dlerror());
    auto setMode = reinterpret_cast<decltype(&obxSetMode)>(dlsym(library, "obxSetMode"));
    if (setMode == nullptr)
        die("libobx.so has no obxSetMode");
    std::vector<double> rates;
    for (int round = 0; round <= kRounds; ++round) {
        int result = 0;
        const double ns = bench::nanosecondsPerCall(1, [&] { result = setMode(OBX_MODE_STEREO); });
        if (result != OBX_ERROR_NO_ERROR)
            die("obxSetMode failed");
        if (round > 0)                                         // the first warms the caches up
            rates.push_back(double(kPayloadBytes) / ns * 1e3); // MB/s
    }
    const auto [lowest, highest] = std::minmax_element(rates.begin(), rates.end());
    char spread[64];
    std::snprintf(spread, sizeof spread, "%.3g-%.3g", *lowest, *highest);
    bench::printRow("device load through libobx.so", bench::median(rates), 0, "MB/s", 0, spread,
                    "figure>=10");
    return 0;
}
