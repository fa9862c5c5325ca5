/*
 * Maps the device's state file into the process and arbitrates the lock inside it. mapExisting
 * sorts a file into usable, missing, damaged or unusable; open and look decide what follows from
 * that. open and replaceStuck move a bad file aside and have createFresh build a new one under a
 * temporary name, so no other process can map a half-made state. The mapping is shared, so changes
 * made under the header's mutex reach each process that maps the same file.
 */
#include "platform/sim/device/device_state_file.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/device/video_processor.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {
namespace {

// Gives an empty string when the id cannot be read. The cut leaves a byte for the NUL; the usual
// 36-character id fits the 40-byte field whole.
std::string currentBootId() {
    std::string id;
    if (!readWholeFile("/proc/sys/kernel/random/boot_id", id).ok())
        return {};
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id.substr(0, sizeof(DeviceStateHeader::bootId) - 1);
}

// bootId must be at most 39 bytes, as currentBootId ensures. Clearing the field first leaves no
// tail of a longer id and keeps it NUL-terminated.
void setBootId(DeviceStateHeader& header, const std::string& bootId) {
    std::memset(header.bootId, 0, sizeof header.bootId);
    std::memcpy(header.bootId, bootId.data(), bootId.size());
}

// Process-shared lets other processes use the mutex through their own mappings; robust turns a
// dead holder into EOWNERDEAD in lockDevice. Initialise it only while nobody can hold it: in a
// fresh file or after a reboot.
void initLock(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

bool headerMatches(const DeviceStateHeader& header) {
    return header.magic == kDeviceStateMagic && header.layoutVersion == kDeviceStateLayoutVersion &&
           header.size == sizeof(SharedDevice);
}

enum class Found { Usable, Missing, Damaged, Unusable };

struct Mapped {
    Found found = Found::Missing;
    SharedDevice* state = nullptr;
    bool writable = false;
};

// Maps an existing file. Only a regular file is opened (never through a
// symbolic link, never blocking on a FIFO).
Mapped mapExisting(const std::string& path, const std::string& bootId, bool lookOnly,
                   std::string& error) {
    bool writable = !lookOnly;
    int fd = lookOnly ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // errno is consulted only after a real failed open; a look goes straight to read-only. ENOENT
    // from the first open skips the retry and reaches the test below.
    if (lookOnly || (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        error = path + ": cannot open: " + std::strerror(errno);
        return {Found::Unusable};
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = path + ": not a regular file; left as it is";
        return {Found::Unusable};
    }
    // Checked before mapping, because touching a mapped page beyond the end of the file raises
    // SIGBUS.
    if (size_t(info.st_size) != sizeof(SharedDevice)) {
        close(fd);
        return {Found::Damaged};
    }
    void* address = mmap(nullptr, sizeof(SharedDevice),
                         writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (address == MAP_FAILED) {
        error = path + ": cannot map: " + std::strerror(errno);
        return {Found::Unusable};
    }
    auto* state = static_cast<SharedDevice*>(address);
    if (!headerMatches(state->header)) {
        munmap(address, sizeof(SharedDevice));
        return {Found::Damaged};
    }
    // After a reboot nobody can hold the lock, whatever its word says.
    if (writable && bootId != state->header.bootId) {
        initLock(state->header.lock);
        setBootId(state->header, bootId);
    }
    return {Found::Usable, state, writable};
}

// Fills and syncs a temporary file, then renames it to `path`. The returned mapping was made under
// the temporary name and stays valid, since a rename keeps the same file. On failure the temporary
// is removed and `error` is set.
SharedDevice* createFresh(const std::string& path, const std::string& bootId, std::string& error) {
    const std::string temporary = temporaryPathBeside(path);
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temporary + ": cannot create: " + std::strerror(errno);
        return nullptr;
    }
    SharedDevice* state = nullptr;
    if (reserveFileSpace(fd, sizeof(SharedDevice))) {
        void* address =
            mmap(nullptr, sizeof(SharedDevice), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        state = address == MAP_FAILED ? nullptr : static_cast<SharedDevice*>(address);
    }
    if (state != nullptr) {
        // powerOn leaves the header, switches and virtual clock alone, so the whole structure is
        // zeroed here first.
        std::memset(static_cast<void*>(state), 0, sizeof *state);
        state->header.magic = kDeviceStateMagic;
        state->header.layoutVersion = kDeviceStateLayoutVersion;
        state->header.size = sizeof *state;
        setBootId(state->header, bootId);
        initLock(state->header.lock);
        obx::powerOn(*state);
        msync(state, sizeof *state, MS_SYNC);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on
    // unwritten content.
    const bool synced = state != nullptr && fsync(fd) == 0;
    if (!synced)
        error = temporary + ": cannot write: " + std::strerror(errno);
    close(fd);
    if (synced) {
        const Status renamed = renameDurably(temporary, path);
        if (renamed.ok())
            return state;
        error = renamed.message();
    }
    if (state != nullptr)
        munmap(state, sizeof *state);
    unlink(temporary.c_str());
    return nullptr;
}

// pthread_mutex_timedlock wants an absolute CLOCK_REALTIME time, not a duration.
timespec secondFromNow() {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    return deadline;
}

// A waiter calls this without the lock, hence the atomic load; relaxed order is enough because
// only a change in the number matters.
uint64_t accessesOf(SharedDevice& device) {
    return std::atomic_ref<uint64_t>(device.counters.accesses).load(std::memory_order_relaxed);
}

// Moves a device state that cannot be used aside and says why in `notice`;
// false, with `error` set, when it cannot be moved.
bool keepAside(const std::string& path, const char* why, std::string& notice, std::string& error) {
    std::string kept;
    if (Status moved = keepDamaged(path, kept); !moved.ok()) {
        error = moved.message();
        return false;
    }
    notice = path + ": " + why + "; kept as " + kept + ", the device starts from power-on";
    return true;
}

} // namespace

// An existing file is tried first. Without `mayCreate`, a missing or damaged one is an error and
// is left alone. With it, a damaged file must be moved aside before createFresh runs, as the final
// rename would replace it.
std::unique_ptr<DeviceStateFile> DeviceStateFile::open(const std::string& home, bool mayCreate,
                                                       std::string& error, std::string& notice) {
    const std::string path = homeFilePath(home, homefile::kDevice);
    const std::string bootId = currentBootId();
    Mapped mapped = mapExisting(path, bootId, false, error);
    if (mapped.found == Found::Unusable)
        return nullptr;
    if (mapped.found != Found::Usable && !mayCreate) {
        error = path + (mapped.found == Found::Missing ? ": missing" : ": damaged") +
                " and the home cannot be locked to make it";
        return nullptr;
    }
    if (mapped.found == Found::Damaged &&
        !keepAside(path, "not a device state of this version", notice, error))
        return nullptr;
    if (mapped.found != Found::Usable) {
        mapped.state = createFresh(path, bootId, error);
        mapped.writable = true;
        if (mapped.state == nullptr)
            return nullptr;
    }
    return std::unique_ptr<DeviceStateFile>(
        new DeviceStateFile(mapped.state, mapped.writable, path));
}

// A process that still maps the old file keeps the old device, since the new one is a separate
// file. If createFresh fails after the move, the path is missing and a later open with `mayCreate`
// can make it.
std::unique_ptr<DeviceStateFile>
DeviceStateFile::replaceStuck(const std::string& home, std::string& error, std::string& notice) {
    const std::string path = homeFilePath(home, homefile::kDevice);
    if (!keepAside(path, "its lock is held by nobody who releases it", notice, error))
        return nullptr;
    SharedDevice* state = createFresh(path, currentBootId(), error);
    if (state == nullptr)
        return nullptr;
    return std::unique_ptr<DeviceStateFile>(new DeviceStateFile(state, true, path));
}

std::unique_ptr<DeviceStateFile> DeviceStateFile::look(const std::string& home,
                                                       std::string& error) {
    const std::string path = homeFilePath(home, homefile::kDevice);
    Mapped mapped = mapExisting(path, currentBootId(), true, error);
    // mapExisting gives no message for Damaged, so one is set here; for a missing file `error`
    // stays as the caller passed it.
    if (mapped.found == Found::Damaged)
        error = path + ": damaged (the next program that uses the device keeps it aside)";
    if (mapped.found != Found::Usable)
        return nullptr;
    return std::unique_ptr<DeviceStateFile>(new DeviceStateFile(mapped.state, false, path));
}

// Objects are built only from a successful mapping and cannot be copied, so state_ is non-null and
// unmapped once. References from shared() end here.
DeviceStateFile::~DeviceStateFile() {
    munmap(state_, sizeof(SharedDevice));
}

// Waits in one-second slices and counts those without a register write. With a patience of 5, a
// holder that writes every 3 seconds keeps resetting the count and is waited for; a silent one is
// given up at the fifth timeout in a row. Locking writes to the mutex, so the mapping must be
// writable.
bool lockDevice(SharedDevice& device) {
    pthread_mutex_t* mutex = &device.header.lock;
    uint64_t seen = accessesOf(device);
    int idleSeconds = 0;
    for (;;) {
        const timespec deadline = secondFromNow();
        const int result = pthread_mutex_timedlock(mutex, &deadline);
        if (result == 0)
            return true;
        // The lock is already ours here, but unless it is marked consistent, the next unlock makes
        // it permanently unusable.
        if (result == EOWNERDEAD) {
            // The last holder died mid-sequence; the registers are as far as it got.
            pthread_mutex_consistent(mutex);
            return true;
        }
        // Other errors, such as ENOTRECOVERABLE, do not mend by waiting.
        if (result != ETIMEDOUT)
            return false;
        const uint64_t now = accessesOf(device);
        if (now != seen) {
            seen = now;
            idleSeconds = 0;
        } else if (++idleSeconds >= kDeviceLockPatienceSeconds) {
            return false;
        }
    }
}

// Call only after lockDevice returned true, from the same thread: a robust mutex refuses an unlock
// by anyone else.
void unlockDevice(SharedDevice& device) {
    pthread_mutex_unlock(&device.header.lock);
}

// Starts from zero, so a fault no longer listed comes out as 0. Repeated faults merge, and the
// last status drop wins: bytes 10 then 200 give statusDropByte 200. Other fault kinds are ignored.
DeviceSwitches deviceSwitchesOf(const Machine& machine) {
    DeviceSwitches switches{};
    switches.trace = machine.trace ? 1 : 0;
    for (const FaultSpec& fault : machine.faults) {
        switch (fault.kind) {
        case FaultKind::ObxAbsent:
            switches.absent = 1;
            break;
        case FaultKind::ObxMapFails:
            switches.mapFails = 1;
            break;
        case FaultKind::ObxUnmapFails:
            switches.unmapFails = 1;
            break;
        case FaultKind::ObxStatusDrop:
            switches.statusDrops = 1;
            switches.statusDropByte = fault.byteIndex;
            break;
        case FaultKind::ObxDoneNever:
            switches.doneNever = 1;
            break;
        default:
            break;
        }
    }
    return switches;
}

} // namespace kt::sim
