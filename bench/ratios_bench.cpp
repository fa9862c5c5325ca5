// The library's hot paths, each measured in turns with its floor in this one
// process, through the shipped libzant.so (opened with dlopen, as a program
// that loads it finds it):
//   escape          zantGetNumChips against a memcpy of its packet plus a call (2x)
//   zantInit        a fresh process that runs zantInit and zantTakedown against
//                   the same process without them, with 1 and with 16
//                   displays before the board (1.2x)
//   settings write  zantSetPerPixelFog against a raw SQLite UPDATE of the same
//                   row in a database of the registry's layout, WAL (1.2x)
//   driver version  zantGetDriverVersion against one primary-key SELECT in a
//                   SQLite file of the registry's layout (2x)
//   system calls    of 1,000 more uncontended zantGetNumChips, under strace (5)
// Each prints a row of ./run bench's table (interleaved.h).
#include "kt/zant.h"

#include "interleaved.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "ratios_bench: %s\n", what.c_str());
    std::exit(1);
}

// The shipped library's entry points this benchmark calls.
struct Zant {
    decltype(&zantInit) init;
    decltype(&zantTakedown) takedown;
    decltype(&zantGetNumChips) getNumChips;
    decltype(&zantSetPerPixelFog) setPerPixelFog;
    decltype(&zantGetDriverVersion) getDriverVersion;

    Zant() {
        void* library = dlopen(ZANT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            die(dlerror());
        find(library, init, "zantInit");
        find(library, takedown, "zantTakedown");
        find(library, getNumChips, "zantGetNumChips");
        find(library, setPerPixelFog, "zantSetPerPixelFog");
        find(library, getDriverVersion, "zantGetDriverVersion");
    }

private:
    template <typename Function> static void find(void* library, Function& to, const char* name) {
        to = reinterpret_cast<Function>(dlsym(library, name));
        if (to == nullptr)
            die(std::string("libzant.so has no ") + name);
    }
};

// A home of its own in /tmp, removed at exit.
class Home {
public:
    explicit Home(const char* name) {
        std::string pattern = std::string("/tmp/ratios-bench-") + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            die("mkdtemp");
        path_ = pattern;
    }
    ~Home() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// --- an escape --------------------------------------------------------------------

// The floor of an escape: its packet copied in and the answer out, behind a
// call the compiler cannot see through.
struct Packet {
    uint8_t bytes[8];
};
Packet driverSide;
__attribute__((noinline)) int32_t floorCall(const Packet* in, uint32_t* out) {
    std::memcpy(&driverSide, in, sizeof *in);
    std::memcpy(out, driverSide.bytes + 4, sizeof *out);
    return 1;
}
int32_t (*volatile floorEntry)(const Packet*, uint32_t*) = floorCall;

void escape(const Zant& zant) {
    ZantContext context = zant.init();
    if (context == nullptr)
        die("no simulated board");
    const Packet packet{{8, 0, 0, 0, 0x0A, 0, 0, 0x80}};
    uint32_t chips = 0;
    const bench::Turns turns = bench::inTurns(
        31, 20000, [&] { zant.getNumChips(context, &chips); },
        [&] { floorEntry(&packet, &chips); });
    zant.takedown(context);
    bench::printTurns("escape (zantGetNumChips)", turns, "ns", 2.0);
}

// --- a settings write -------------------------------------------------------------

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
            sqlite3_prepare_v2(db_, "UPDATE vals SET type=4, data=?2 WHERE key=7 AND name=?1", -1,
                               &write_, nullptr) != SQLITE_OK)
            die("cannot set up the raw SQLite database");
    }
    ~RawDatabase() {
        sqlite3_finalize(write_);
        sqlite3_close(db_);
    }
    void write(uint32_t value) {
        sqlite3_bind_text(write_, 1, "FogPerPixel", -1, SQLITE_STATIC);
        sqlite3_bind_blob(write_, 2, &value, 4, SQLITE_TRANSIENT);
        if (sqlite3_step(write_) != SQLITE_DONE)
            die("the raw write failed");
        sqlite3_reset(write_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
};

void settingsWrite(const Zant& zant, const std::string& home) {
    ZantContext context = zant.init();
    if (context == nullptr)
        die("no simulated board");
    RawDatabase raw(home);
    uint32_t value = 0, rawValue = 0;
    const bench::Turns turns = bench::inTurns(
        15, 300,
        [&] {
            if (zant.setPerPixelFog(context, ++value & 1) != ZANT_NO_ERROR)
                die("zantSetPerPixelFog failed");
        },
        [&] { raw.write(++rawValue & 1); });
    zant.takedown(context);
    bench::printTurns("settings write", turns, "ns", 1.2);
}

// --- a driver-version read ---------------------------------------------------------

// The registry's table, read by its primary key in a database left as the
// registry is when a library process first opens it: written by another
// connection that has since closed it.
class RawRegistry {
public:
    explicit RawRegistry(const std::string& directory) {
        const std::string path = directory + "/registry-raw.db";
        const char* setup =
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE "
            "NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) "
            "WITHOUT ROWID;"
            "INSERT OR REPLACE INTO vals VALUES(7, 'DriverVersion', 1, '6.14.10.6543');";
        sqlite3* writer = nullptr;
        const bool written = sqlite3_open(path.c_str(), &writer) == SQLITE_OK &&
                             sqlite3_exec(writer, setup, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(writer);
        if (!written || sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "SELECT type, data FROM vals WHERE key = 7 AND name = ?1", -1,
                               &read_, nullptr) != SQLITE_OK)
            die("cannot set up the raw registry");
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

void driverVersion(const Zant& zant, const std::string& home) {
    ZantContext context = zant.init();
    if (context == nullptr)
        die("no simulated board");
    RawRegistry raw(home);
    uint32_t major = 0, minor = 0, build = 0;
    size_t size = 0;
    const bench::Turns turns = bench::inTurns(
        21, 2000, [&] { zant.getDriverVersion(context, &major, &minor, &build); },
        [&] { size += raw.select(); });
    zant.takedown(context);
    bench::printTurns("driver version read", turns, "ns", 2.0);
}

// --- a fresh process's zantInit ---------------------------------------------------

// Runs process_init with `arguments` in the home; false when it failed.
bool runProbe(const std::vector<std::string>& arguments, const char* wrapper = nullptr) {
    std::vector<std::string> words;
    if (wrapper != nullptr) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;)
            words.push_back(word);
    }
    words.push_back(PROCESS_INIT_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A machine whose board comes after `others` displays that are no board.
void describeWithDisplays(const std::string& home, int others) {
    if (!runProbe({"init"}))
        die("cannot make the machine in " + home);
    const std::string path = home + "/machine.json";
    std::ifstream in(path);
    nlohmann::ordered_json machine = nlohmann::ordered_json::parse(in);
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (int i = 0; i < others; ++i)
        devices.push_back({{"deviceName", "\\\\.\\DISPLAY" + std::to_string(i + 2)},
                           {"deviceString", "Generic Display " + std::to_string(i + 1)},
                           {"kind", "other"}});
    for (auto& device : machine["devices"])
        devices.push_back(device);
    machine["devices"] = devices;
    const std::string temporary = path + ".new";
    std::ofstream(temporary) << machine.dump(1);
    fs::rename(temporary, path);
    if (!runProbe({"init"}))
        die("the machine with more displays does not open");
}

void freshProcessInit(int displays) {
    Home home("init");
    setenv("KTSIM_HOME", home.path().c_str(), 1);
    describeWithDisplays(home.path(), displays - 1);
    const bench::Turns turns = bench::inTurns(
        15, 20, [] { runProbe({"init"}); }, [] { runProbe({}); });
    bench::printTurns("zantInit, fresh process, " + std::to_string(displays) + " display" +
                          (displays > 1 ? "s" : ""),
                      turns, "ns", 1.2);
}

// --- system calls ------------------------------------------------------------------

// The system calls strace counts in a run of the probe making `calls` calls.
long systemCallsOf(const std::string& home, long calls) {
    const std::string summary = home + "/strace.txt";
    const std::string wrapper = "strace -f -c -U calls,name -o " + summary;
    if (!runProbe({"calls", std::to_string(calls)}, wrapper.c_str()))
        return -1;
    std::ifstream file(summary);
    std::string line, last;
    while (std::getline(file, line))
        if (line.find("total") != std::string::npos)
            last = line;
    long total = -1;
    std::istringstream(last) >> total;
    return total;
}

void systemCalls() {
    Home home("strace");
    setenv("KTSIM_HOME", home.path().c_str(), 1);
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        bench::printRow("system calls, 1,000 zantGetNumChips", -1, 0, "calls", 0, "-", "figure<=5");
        return;
    }
    systemCallsOf(home.path(), 1); // makes the machine
    std::vector<double> extra;
    for (int round = 0; round < 3; ++round)
        extra.push_back(double(systemCallsOf(home.path(), 1010) - systemCallsOf(home.path(), 10)));
    const double lowest = *std::min_element(extra.begin(), extra.end());
    const double highest = *std::max_element(extra.begin(), extra.end());
    char spread[64];
    std::snprintf(spread, sizeof spread, "%g-%g", lowest, highest);
    bench::printRow("system calls, 1,000 zantGetNumChips", bench::median(extra), 0, "calls", 0,
                    spread, "figure<=5");
}

} // namespace

int main() {
    const Zant zant;
    {
        Home home("escape");
        setenv("KTSIM_HOME", home.path().c_str(), 1);
        escape(zant);
        settingsWrite(zant, home.path());
        driverVersion(zant, home.path());
    }
    systemCalls();
    freshProcessInit(1);
    freshProcessInit(16);
    return 0;
}
