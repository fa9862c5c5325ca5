// The sim's hot paths, each measured beside its floor in the same run, with
// the ratio as a counter (the targets in parentheses):
//   EscapeAgainstFloor      a board escape through the library (zantGetDeviceId)
//                           against the least any escape into the shared
//                           driver state costs: take the state file's lock,
//                           copy the request in and the answer out, drop the
//                           lock (2x)
//   DriverVersionAgainstSelect  zantGetDriverVersion against one primary-key
//                           SELECT in a SQLite file of the registry's layout (2x)
//   FreshProcessInit        a fresh process that runs zantInit and zantTakedown
//                           against the same process without them (1.2x)
#include "kt/zant.h"

#include "bench_machine.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "hot_paths_bench: %s\n", what);
    std::exit(1);
}

bench::BenchMachine& machine() {
    static bench::BenchMachine instance("hot-paths-bench");
    return instance;
}

// Nanoseconds per call of `body`, over `calls` calls.
template <typename Body> double nanosecondsPerCall(int64_t calls, Body&& body) {
    const Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < calls; ++i)
        body();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(calls);
}

void reportRatio(benchmark::State& state, double measured, double floor) {
    state.counters["floorNs"] = floor;
    state.counters["measuredNs"] = measured;
    state.counters["ratio"] = measured / floor;
}

// --- an escape ------------------------------------------------------------------

// What every escape into shared driver state must do at the least: lock the
// mapped state file (an open-file lock, as the sim's), copy the request in
// and the answer out, unlock.
class EscapeFloor {
public:
    explicit EscapeFloor(const std::string& directory) {
        const std::string path = directory + "/floor.state";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || ftruncate(fd_, 4096) != 0)
            die("cannot make the floor's state file");
        void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (mapped == MAP_FAILED)
            die("cannot map the floor's state file");
        state_ = static_cast<uint8_t*>(mapped);
    }
    ~EscapeFloor() {
        munmap(state_, 4096);
        close(fd_);
    }
    uint32_t call(const uint8_t (&request)[8]) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        fcntl(fd_, F_OFD_SETLKW, &whole);
        std::memcpy(state_ + 64, request, sizeof request);
        uint32_t answer = 0;
        std::memcpy(&answer, state_ + 128, sizeof answer);
        whole.l_type = F_UNLCK;
        fcntl(fd_, F_OFD_SETLK, &whole);
        return answer;
    }

private:
    int fd_ = -1;
    uint8_t* state_ = nullptr;
};

void EscapeAgainstFloor(benchmark::State& state) {
    ZantContext context = machine().context();
    EscapeFloor floor(machine().home());
    const uint8_t request[8] = {8, 0, 0, 0, 9, 0, 0, 0x80};
    uint32_t deviceId = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        if (zantGetDeviceId(context, &deviceId) != ZANT_NO_ERROR)
            state.SkipWithError("zantGetDeviceId failed");
        ++calls;
    }
    const int64_t rounds = std::max<int64_t>(calls, 10000);
    const double measured = nanosecondsPerCall(
        rounds, [&] { benchmark::DoNotOptimize(zantGetDeviceId(context, &deviceId)); });
    const double floorNs =
        nanosecondsPerCall(rounds, [&] { benchmark::DoNotOptimize(floor.call(request)); });
    reportRatio(state, measured, floorNs);
}
BENCHMARK(EscapeAgainstFloor);

// --- a driver-version read -------------------------------------------------------

// A table of the registry's layout and settings (WAL, synchronous=NORMAL),
// read by its primary key. It is left as the registry is when a library
// process first opens it: written by another connection that has since
// closed it, so the reader starts from a database with no journal.
class RawRegistry {
public:
    explicit RawRegistry(const std::string& directory) {
        const std::string path = directory + "/raw.db";
        const char* setup =
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE "
            "NOCASE, "
            "type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
            "INSERT OR REPLACE INTO vals VALUES(7, 'DriverVersion', 1, '6.14.10.6543');";
        sqlite3* writer = nullptr;
        const bool written = sqlite3_open(path.c_str(), &writer) == SQLITE_OK &&
                             sqlite3_exec(writer, setup, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!written)
            std::fprintf(stderr, "hot_paths_bench: %s\n", sqlite3_errmsg(writer));
        sqlite3_close(writer);
        if (!written)
            die("cannot write the raw SQLite database");
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(db_, "SELECT type, data FROM vals WHERE key = 7 AND name = ?1", -1,
                               &read_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "hot_paths_bench: %s\n", sqlite3_errmsg(db_));
            die("cannot open the raw SQLite database");
        }
    }
    ~RawRegistry() {
        sqlite3_finalize(read_);
        sqlite3_close(db_);
    }
    size_t select() {
        sqlite3_bind_text(read_, 1, "DriverVersion", -1, SQLITE_STATIC);
        if (sqlite3_step(read_) != SQLITE_ROW)
            die("the raw read found nothing");
        const size_t size = size_t(sqlite3_column_bytes(read_, 1));
        sqlite3_reset(read_);
        return size;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
};

void DriverVersionAgainstSelect(benchmark::State& state) {
    ZantContext context = machine().context();
    RawRegistry raw(machine().home());
    uint32_t major = 0, minor = 0, build = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        if (zantGetDriverVersion(context, &major, &minor, &build) != ZANT_NO_ERROR)
            state.SkipWithError("zantGetDriverVersion failed");
        ++calls;
    }
    const int64_t rounds = std::max<int64_t>(calls, 5000);
    const double measured = nanosecondsPerCall(rounds, [&] {
        benchmark::DoNotOptimize(zantGetDriverVersion(context, &major, &minor, &build));
    });
    const double floorNs =
        nanosecondsPerCall(rounds, [&] { benchmark::DoNotOptimize(raw.select()); });
    reportRatio(state, measured, floorNs);
}
BENCHMARK(DriverVersionAgainstSelect);

// --- a fresh process's zantInit -----------------------------------------------------

double runProcess(bool init) {
    char program[] = PROCESS_INIT_PATH;
    char argument[] = "init";
    char* argv[] = {program, init ? argument : nullptr, nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("process_init failed");
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Both kinds of process alternate, so a busy machine slows both alike.
void FreshProcessInit(benchmark::State& state) {
    machine(); // the home exists before the first process starts
    double with = 0, without = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        without += runProcess(false);
        with += runProcess(true);
        ++runs;
    }
    reportRatio(state, with / double(runs), without / double(runs));
}
BENCHMARK(FreshProcessInit)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
