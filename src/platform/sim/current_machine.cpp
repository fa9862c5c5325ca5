#include "platform/sim/current_machine.h"

#include "platform/sim/atomic_file.h"
#include "platform/sim/device_port.h"
#include "platform/sim/device_setup.h"
#include "platform/sim/home.h"
#include "platform/sim/presets.h"

#include <cstdio>
#include <mutex>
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

struct Cache {
    std::mutex mutex;
    pid_t pid = 0; // the process that opened `machine`
    std::string home;
    FileStamp stamp;
    std::shared_ptr<SimMachine> machine;
};

// A machine opened before fork() holds the parent's database connection,
// which the child must neither use nor close: the child opens its own and
// leaves the inherited one untouched for the rest of its life.
void forgetInheritedMachine(Cache& cached) {
    if (cached.machine && cached.pid != getpid()) {
        static auto* inherited = new std::vector<std::shared_ptr<SimMachine>>; // never released
        inherited->push_back(std::move(cached.machine));
        cached.machine.reset();
    }
}

Cache& cache() {
    static Cache instance;
    return instance;
}

std::vector<uint8_t> stringValue(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0); // REG_SZ data carries its NUL
    return bytes;
}

} // namespace

// Each distinct problem is told once per process, however often the library
// looks at the machine.
void reportProblemOnce(const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    if (told.insert(problem).second)
        std::fprintf(stderr, "ktsim: %s\n", problem.c_str());
}

Status createMachine(const std::string& home, const Machine& machine) {
    if (Status made = makeDirectories(home); !made.ok())
        return made;
    const std::string path = homeFilePath(home, homefile::kMachine);
    if (Status written = writeFileAtomically(path, serializeMachine(machine)); !written.ok())
        return written;
    SqliteRegistry registry(homeFilePath(home, homefile::kRegistry));
    if (!registry.ok())
        return Status::failure(registry.error());
    for (const DeviceDescription& device : machine.devices) {
        if (device.driverKey.empty() || device.driverVersion.empty())
            continue;
        if (registry.seedValue(device.driverKey, "DriverVersion", platform::reg::kTypeSz,
                               stringValue(device.driverVersion)) != platform::reg::kSuccess)
            return Status::failure(homeFilePath(home, homefile::kRegistry) +
                                   ": cannot seed DriverVersion under " + device.driverKey);
    }
    if (machine.videoProcessor) {
        std::string notice;
        if (Status installed = installVideoProcessorFiles(home, registry, notice); !installed.ok())
            return installed;
        if (!notice.empty())
            reportProblemOnce(notice);
    }
    return Status::success();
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
    const std::string home = resolveHomePath();
    Cache& cached = cache();
    std::lock_guard lock(cached.mutex);
    forgetInheritedMachine(cached);
    const std::string machineFile = homeFilePath(home, homefile::kMachine);
    FileStamp stamp = stampOf(machineFile);
    if (cached.machine && home == cached.home && stamp == cached.stamp)
        return cached.machine;
    if (!stamp.exists) {
        if (Status made = ensureHome(home); !made.ok())
            reportProblemOnce(made.message());
        stamp = stampOf(machineFile);
    }
    cached.machine = SimMachine::open(home);
    cached.pid = getpid();
    cached.home = home;
    cached.stamp = stamp;
    if (!cached.machine->problem().empty())
        reportProblemOnce(cached.machine->problem());
    return cached.machine;
}

} // namespace kt::sim
