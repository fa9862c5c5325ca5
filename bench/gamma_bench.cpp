// Gamma: zantSetGammaValues on a board adapter (3 x 1024 powers and the ramp
// escape), and the ramp computation alone, computing every colour's curve or
// one curve per distinct gamma. Before timing, the shared and separate ramps
// are compared bit for bit.
#include "kt/zant.h"
#include "kt/zant/gamma_ramp.h"

#include "bench_machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

namespace gamma = kt::zant::gamma;

bench::BenchMachine& machine() {
    static bench::BenchMachine instance("gamma-bench");
    return instance;
}

constexpr float kShared[3] = {2.2f, 2.2f, 2.2f};
constexpr float kDistinct[3] = {2.2f, 1.8f, 2.4f};

void BM_SetGammaValues(benchmark::State& state, const float (&gammas)[3]) {
    ZantContext context = machine().context();
    for (auto _ : state)
        if (zantSetGammaValues(context, 0, gammas[0], gammas[1], gammas[2]) != ZANT_NO_ERROR)
            state.SkipWithError("zantSetGammaValues failed");
}
BENCHMARK_CAPTURE(BM_SetGammaValues, SharedGamma, kShared)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SetGammaValues, DistinctGammas, kDistinct)->Unit(benchmark::kMicrosecond);

void BM_BoardRamp(benchmark::State& state, const float (&gammas)[3], bool share) {
    uint16_t curves[3][gamma::kBoardEntries];
    for (auto _ : state) {
        gamma::buildCurves(gammas, gamma::kBoardEntries, curves, share);
        benchmark::DoNotOptimize(curves);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_BoardRamp, SharedGammaEveryCurve, kShared, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BoardRamp, SharedGammaOneCurve, kShared, true)->Unit(benchmark::kMicrosecond);

// The shared ramp must be the separate one, bit for bit.
bool sharedRampsAreIdentical() {
    for (const float value : {0.0f, 0.5f, 1.0f, 2.2f, 4.0f}) {
        const float gammas[3] = {value, value, value};
        uint16_t shared[3][gamma::kBoardEntries], separate[3][gamma::kBoardEntries];
        gamma::buildCurves(gammas, gamma::kBoardEntries, shared, true);
        gamma::buildCurves(gammas, gamma::kBoardEntries, separate, false);
        if (std::memcmp(shared, separate, sizeof shared) != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!sharedRampsAreIdentical()) {
        std::fprintf(stderr, "gamma_bench: the shared curve differs from the separate ones\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
