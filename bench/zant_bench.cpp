// Round trips through the library against a simulated machine of its own:
// a board escape (zantGetDeviceId) and a registry read (zantGetDriverVersion).
#include "kt/zant.h"

#include "bench_machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bench::BenchMachine& machine() {
    static bench::BenchMachine instance("zant-bench");
    return instance;
}

void BM_BoardEscapeRoundTrip(benchmark::State& state) {
    ZantContext context = machine().context();
    uint32_t deviceId = 0;
    for (auto _ : state) {
        if (zantGetDeviceId(context, &deviceId) != ZANT_NO_ERROR)
            state.SkipWithError("zantGetDeviceId failed");
        benchmark::DoNotOptimize(deviceId);
    }
}
BENCHMARK(BM_BoardEscapeRoundTrip);

void BM_RegistryRead(benchmark::State& state) {
    ZantContext context = machine().context();
    uint32_t major = 0, minor = 0, build = 0;
    for (auto _ : state) {
        if (zantGetDriverVersion(context, &major, &minor, &build) != ZANT_NO_ERROR)
            state.SkipWithError("zantGetDriverVersion failed");
        benchmark::DoNotOptimize(build);
    }
}
BENCHMARK(BM_RegistryRead);

} // namespace

BENCHMARK_MAIN();
