// A change of genlock mode as a caller sees it: the escape, the move to the
// interactive desktop, the cleanup program's whole run (drawing on an Xvfb
// screen) and the way back. Each repetition is one call, so the median is a
// call's median.
#include "kt/zant.h"
#include "xvfb_server.h"

#include "bench_machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void SetGenlockModeEndToEnd(benchmark::State& state) {
    static tarnwick::testing::XvfbServer xvfb(1280, 1024);
    static bench::BenchMachine machine("genlock-bench");
    setenv("DISPLAY", xvfb.displayName().c_str(), 1); // the program inherits it
    uint32_t mode = ZANT_GENLOCK_SLAVE;
    for (auto _ : state) {
        if (zantSetGenlockMode(machine.context(), mode) != ZANT_NO_ERROR) {
            state.SkipWithError("the cleanup program did not run");
            break;
        }
        mode = mode == ZANT_GENLOCK_SLAVE ? ZANT_GENLOCK_MASTER : ZANT_GENLOCK_SLAVE;
    }
}

BENCHMARK(SetGenlockModeEndToEnd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
