#include "platform/sim/machine/current_machine.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/description/presets.h"
#include "platform/sim/device/device_setup.h"
#include "platform/sim/machine/device_lease.h"
#include "platform/sim/machine/program_files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kt::sim {
namespace {

// Enough of a file's identity to notice any replacement or edit.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    return {true,
            info.st_dev,
            info.st_ino,
            info.st_size,
            int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// machine.json edited outside the home lock (by hand, by an editor) bumps no
// generation; its stamp is looked at this often, so such an edit is seen
// within a quarter of a second without a system call on every call.
constexpr int64_t kStampIntervalNs = 250'000'000;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now); // the vDSO answers: no system call
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Counts the forks this process descends from, so the hot path tells a
// child from the process that opened the machine without asking the kernel
// for its pid on every call. fork() runs the handler in every child.
std::atomic<uint64_t> forkGeneration{0};

void countFork() {
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

uint64_t currentForkGeneration() {
    static const bool registered = pthread_atfork(nullptr, nullptr, countFork) == 0;
    (void)registered;
    return forkGeneration.load(std::memory_order_relaxed);
}

struct Cache {
    std::mutex mutex;
    uint64_t forkGeneration = 0; // of the process that opened `machine`
    std::string home;
    FileStamp stamp;
    int64_t stampedAtNs = 0; // when `stamp` was last compared with the file
    std::shared_ptr<SimMachine> machine;
};

// Whether the environment still names `home`, without building a path when
// KTSIM_HOME names it (the usual case, and every test's).
bool namesHome(const std::string& home) {
    if (const char* explicitHome = std::getenv("KTSIM_HOME");
        explicitHome != nullptr && *explicitHome != '\0')
        return home == explicitHome;
    std::string found;
    return findHome(found).ok() && found == home;
}

// The hot path: the cached machine while nothing says it changed. The
// generation word catches every change the sim's own writers make; the
// stamp, now and then, a hand edit.
bool cachedIsCurrent(const Cache& cached) {
    return cached.machine && cached.forkGeneration == currentForkGeneration() &&
           namesHome(cached.home) && cached.machine->describedByCurrentFile() &&
           monotonicNs() - cached.stampedAtNs < kStampIntervalNs;
}

// A machine opened before fork() holds the parent's database connection,
// which the child must neither use nor close: the child opens its own and
// leaves the inherited one untouched for the rest of its life.
void forgetInheritedMachine(Cache& cached) {
    if (cached.machine && cached.forkGeneration != currentForkGeneration()) {
        static auto* inherited = new std::vector<std::shared_ptr<SimMachine>>; // never released
        inherited->push_back(std::move(cached.machine));
        cached.machine.reset();
    }
}

Cache& cache() {
    static Cache instance;
    return instance;
}

// A damaged registry.db goes aside together with its WAL files, so that no
// stale journal is ever replayed into the new database.
Status keepDamagedRegistry(const std::string& path) {
    std::string keptAs;
    if (Status kept = keepDamaged(path, keptAs); !kept.ok())
        return kept;
    for (const char* suffix : {"-wal", "-shm"})
        rename((path + suffix).c_str(), (keptAs + suffix).c_str());
    reportProblem(path + ": damaged; kept as " + keptAs + ", and a new registry was made");
    return Status::success();
}

} // namespace

Status createMachine(const std::string& home, const Machine& machine, RegistryShape shape) {
    if (Status made = makeDirectories(home); !made.ok())
        return made;
    const std::string path = homeFilePath(home, homefile::kMachine);
    if (Status written = writeFileAtomically(path, serializeMachine(machine)); !written.ok())
        return written;
    if (Status installed = installCleanupProgram(home); !installed.ok())
        return installed;
    const std::string registryPath = homeFilePath(home, homefile::kRegistry);
    // Looked at as a reader would, so that a file holding no registry counts
    // as damaged too instead of being given a schema in place.
    if (SqliteRegistry(registryPath, SqliteRegistry::Creation::Refused).damaged()) {
        // Replacing the machine repairs its registry: the damaged file is
        // kept, with its journal, for whoever wants to look into it.
        if (Status kept = keepDamagedRegistry(registryPath); !kept.ok())
            return kept;
    }
    std::unique_ptr<SqliteRegistry> registry = std::make_unique<SqliteRegistry>(registryPath);
    if (!registry->ok())
        return Status::failure(registry->error());
    if (Status seeded = seedDriverVersions(*registry, machine); !seeded.ok())
        return seeded;
    if (machine.videoProcessor) {
        std::string notice;
        if (Status installed = installVideoProcessorFiles(home, *registry, notice); !installed.ok())
            return installed;
        if (!notice.empty())
            reportProblem(notice);
    }
    return seedDriverKeys(*registry, machine, shape);
}

Status ensureHome(const std::string& home) {
    const std::string path = homeFilePath(home, homefile::kMachine);
    if (stampOf(path).exists)
        return Status::success();
    if (Status made = makeDirectories(home); !made.ok())
        return made;
    HomeLock lock(home);
    if (!lock.held())
        return Status::failure(lock.error());
    if (stampOf(path).exists) // another process made it meanwhile
        return Status::success();
    const Preset* preset = findPreset(kDefaultPreset);
    return createMachine(home, preset->build(preset->name));
}

std::shared_ptr<SimMachine> currentMachine() {
    // A device lease is never held into another part of the machine.
    releaseDeviceLease();
    Cache& cached = cache();
    std::lock_guard lock(cached.mutex);
    if (cachedIsCurrent(cached))
        return cached.machine;
    forgetInheritedMachine(cached);
    std::string home;
    const Status found = findHome(home);
    const std::string machineFile = homeFilePath(home, homefile::kMachine);
    FileStamp stamp = stampOf(machineFile);
    const int64_t stampedAt = monotonicNs();
    // A machine without a state (machine.json unusable) has no generation:
    // its file's stamp alone tells when it was mended.
    if (cached.machine && home == cached.home && stamp == cached.stamp &&
        (cached.machine->stateFile() == nullptr || cached.machine->describedByCurrentFile())) {
        cached.stampedAtNs = stampedAt;
        return cached.machine;
    }
    if (!found.ok()) {
        reportProblem(found.message());
        cached.machine = SimMachine::unusable(found.message());
        cached.forkGeneration = currentForkGeneration();
        cached.home = home;
        cached.stamp = stamp;
        return cached.machine;
    }
    if (!stamp.exists) {
        if (Status made = ensureHome(home); !made.ok())
            reportProblem(made.message());
        stamp = stampOf(machineFile);
    }
    cached.machine = SimMachine::open(home);
    cached.forkGeneration = currentForkGeneration();
    cached.home = home;
    cached.stamp = stamp;
    cached.stampedAtNs = stampedAt;
    if (!cached.machine->problem().empty())
        reportProblem(cached.machine->problem());
    return cached.machine;
}

} // namespace kt::sim
