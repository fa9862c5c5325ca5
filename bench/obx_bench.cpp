// The video-processor device's configuration load of a 4 MiB file in the
// simulated machine, with the virtual clock (the one-second settle returns at
// once) and tracing off: bytes of configuration per second, 24 window
// accesses each.
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"
#include "platform/sim/admin/admin.h"
#include "platform/sim/admin/admin_device.h"
#include "platform/sim/device/device_setup.h"

#include "bench_machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kPayloadBytes = 4u << 20;

// A home whose stereo configuration is a 4 MiB file, on the virtual clock
// with tracing off.
class ObxBenchHome {
public:
    ObxBenchHome() {
        namespace admin = kt::sim::admin;
        kt::sim::Machine machine;
        const std::string config = home_.path() + "/stereo-4m.kbx";
        std::vector<uint8_t> value(config.begin(), config.end());
        value.push_back(0);
        if (!admin::initMachine("720q", false).ok() || !admin::readMachine(machine).ok() ||
            !admin::writeConfigurationFile(config, 2, kPayloadBytes, "bench").ok() ||
            !admin::setRegistryValue(kt::sim::obxServiceKey(2), "FPGAFile", 1, value).ok()) {
            std::fprintf(stderr, "obx_bench: cannot set up the simulated machine\n");
            std::exit(1);
        }
        machine.clock = kt::sim::ClockKind::Virtual;
        machine.trace = false;
        if (!admin::writeMachine(machine).ok())
            std::exit(1);
    }

private:
    bench::BenchHome home_{"obx-bench"};
};

void BM_ConfigurationLoad4MiB(benchmark::State& state) {
    static ObxBenchHome home;
    for (auto _ : state) {
        const uint32_t window = kt::obx::obxMapRegisters();
        const int result = kt::obx::obxLoadConfiguration(window, OBX_MODE_STEREO);
        kt::obx::obxUnmapRegisters(window);
        if (result != 0) {
            state.SkipWithError("the configuration load failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_ConfigurationLoad4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
