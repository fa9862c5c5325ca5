// Round trips through the library against a simulated machine of its own:
// a board escape (zantGetDeviceId) and a registry read (zantGetDriverVersion).
#include "kt/zant.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A fresh simulated machine for the whole run, removed at exit. The sim
// creates its default board on first use.
class BenchMachine {
public:
    BenchMachine() {
        char pattern[] = "/tmp/zant-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        home_ = pattern;
        setenv("KTSIM_HOME", home_.c_str(), 1);
        context_ = zantInit();
        if (context_ == nullptr) {
            std::fprintf(stderr, "zant_bench: no simulated board in %s\n", home_.c_str());
            std::exit(1);
        }
    }
    ~BenchMachine() {
        zantTakedown(context_);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    ZantContext context() const { return context_; }

private:
    std::string home_;
    ZantContext context_ = nullptr;
};

BenchMachine& machine() {
    static BenchMachine instance;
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
