// One setting read and one setting write through the library and the
// simulated registry, beside a raw SQLite read and write of one row in a
// database of the same layout and settings (WAL, synchronous=NORMAL), so the
// cost the library and the sim add is seen on the same machine in the same
// run.
#include "kt/zant.h"

#include "bench_machine.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "settings_bench: %s\n", what);
    std::exit(1);
}

// A bare SQLite database with one row, the raw floor of a setting read.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& directory) {
        const std::string path = directory + "/raw.db";
        const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                            "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE "
                            "NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, "
                            "PRIMARY KEY(key, name)) WITHOUT ROWID;"
                            "INSERT INTO vals VALUES(7, 'FogPerPixel', 4, x'00000000');";
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "SELECT type, data FROM vals WHERE key=7 AND name=?1", -1,
                               &read_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "UPDATE vals SET type=4, data=?2 WHERE key=7 AND name=?1", -1,
                               &write_, nullptr) != SQLITE_OK)
            die("cannot set up the raw SQLite database");
    }
    ~RawDatabase() {
        sqlite3_finalize(read_);
        sqlite3_finalize(write_);
        sqlite3_close(db_);
    }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3_stmt* read() const { return read_; }
    sqlite3_stmt* write() const { return write_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
};

// A fresh simulated machine and the raw database beside it, for the whole
// run, removed at exit.
class SettingsBench {
public:
    ZantContext context() const { return machine_.context(); }
    sqlite3_stmt* rawRead() const { return raw_.read(); }
    sqlite3_stmt* rawWrite() const { return raw_.write(); }

private:
    bench::BenchMachine machine_{"settings-bench"};
    RawDatabase raw_{machine_.home()};
};

SettingsBench& machine() {
    static SettingsBench instance;
    return instance;
}

// "FogPerPixel" in the settings key: open, query, close.
void BM_SettingRead(benchmark::State& state) {
    ZantContext context = machine().context();
    if (zantSetPerPixelFog(context, 1) != ZANT_NO_ERROR) // a stored value, not the default
        state.SkipWithError("zantSetPerPixelFog failed");
    uint32_t value = 0;
    for (auto _ : state) {
        if (zantGetPerPixelFog(context, &value) != ZANT_NO_ERROR)
            state.SkipWithError("zantGetPerPixelFog failed");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_SettingRead);

// Open, set REG_DWORD, close: one committed write each.
void BM_SettingWrite(benchmark::State& state) {
    ZantContext context = machine().context();
    uint32_t value = 0;
    for (auto _ : state) {
        if (zantSetPerPixelFog(context, ++value & 1) != ZANT_NO_ERROR)
            state.SkipWithError("zantSetPerPixelFog failed");
    }
}
BENCHMARK(BM_SettingWrite);

void BM_RawSqliteRead(benchmark::State& state) {
    sqlite3_stmt* read = machine().rawRead();
    uint32_t value = 0;
    for (auto _ : state) {
        sqlite3_bind_text(read, 1, "FogPerPixel", -1, SQLITE_STATIC);
        if (sqlite3_step(read) != SQLITE_ROW)
            state.SkipWithError("raw read failed");
        std::memcpy(&value, sqlite3_column_blob(read, 1), 4);
        sqlite3_reset(read);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RawSqliteRead);

void BM_RawSqliteWrite(benchmark::State& state) {
    sqlite3_stmt* write = machine().rawWrite();
    uint32_t value = 0;
    for (auto _ : state) {
        value ^= 1;
        sqlite3_bind_text(write, 1, "FogPerPixel", -1, SQLITE_STATIC);
        sqlite3_bind_blob(write, 2, &value, 4, SQLITE_TRANSIENT);
        if (sqlite3_step(write) != SQLITE_DONE)
            state.SkipWithError("raw write failed");
        sqlite3_reset(write);
    }
}
BENCHMARK(BM_RawSqliteWrite);

} // namespace

BENCHMARK_MAIN();
