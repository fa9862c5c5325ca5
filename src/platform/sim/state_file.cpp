/*
 * Creates, maps and resets the state that processes share through one memory-mapped file.
 * StateFile::open first tries the existing file and, if that is absent or has another layout,
 * builds a new one under a temporary name and renames it into place. StateLock then guards the
 * mapped data with a mutex that lives inside the file itself, so its setup has to come before any
 * use. resetDevices restores the device slots, while applySwitches and faultsOf translate between
 * fault specs and the flat words kept in shared memory.
 */
#include "platform/sim/state_file.h"

#include "platform/sim/atomic_file.h"
#include "platform/sim/home.h"
#include "platform/sim/lm80.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sim {
namespace {

// The faults that are one on/off word of the live switches.
struct SwitchFlag {
    FaultKind kind;
    // A pointer to member, so one loop can set or test whichever word the row names.
    uint32_t Switches::*field;
};
// Both applySwitches and faultsOf walk this table, so a row added here works in both directions.
// Escape faults are absent because they carry parameters and have slots of their own.
constexpr SwitchFlag kSwitchFlags[] = {
    {FaultKind::PathNoNul, &Switches::pathNoNul},
    {FaultKind::RegistryUnreachable, &Switches::registryUnreachable},
    {FaultKind::RegistryReadOnly, &Switches::registryReadOnly},
    {FaultKind::NoAdapters, &Switches::noAdapters},
};

constexpr uint32_t kOneFloat = 0x3F800000; // 1.0f, the gamma every output starts with

// The driver timing record of the current mode, 1280x1024 at 60 Hz.
constexpr uint32_t kPowerOnTiming[kTimingWords] = {108000, 1280, 1328, 112,  1688, 0,
                                                   1024,   1025, 3,    1066, 0};

// Returns an empty string when the id cannot be read.
std::string currentBootId() {
    std::string id;
    if (!readWholeFile("/proc/sys/kernel/random/boot_id", id).ok())
        return {};
    // The kernel ends the line with a newline, which must not become part of the stored id.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    // Leaves one byte for the terminating zero, which setBootId and the comparison in mapExisting
    // rely on.
    return id.substr(0, sizeof(StateHeader::bootId) - 1);
}

// Process-shared, because every process mapping the file locks this same object; robust, so that a
// holder's death is reported to the next taker as EOWNERDEAD instead of blocking it forever.
void initLock(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void setBootId(StateHeader& header, const std::string& bootId) {
    // Clearing the whole array first supplies the terminator and removes the tail of a longer
    // earlier id. The new id must be shorter than the array, as currentBootId ensures.
    std::memset(header.bootId, 0, sizeof header.bootId);
    std::memcpy(header.bootId, bootId.data(), bootId.size());
}

// The identity ramp: entry i of each 1024-entry table is i.
void identityRamp(uint8_t (&ramp)[kGammaRampBytes]) {
    // Entries are two bytes wide, so the count is half the byte size. Entry 1023 holds 1023 and
    // entry 1024 holds 0 again, where the next table begins.
    for (uint32_t i = 0; i < kGammaRampBytes / 2; ++i) {
        const uint16_t entry = uint16_t(i % 1024);
        std::memcpy(ramp + 2 * i, &entry, 2);
    }
}

// Sets just the registers whose power-on value is not zero; resetDevices has cleared the device
// before calling this.
void resetBoard(BoardRegisters& board) {
    for (auto& values : board.gammaValues)
        for (uint32_t& value : values)
            value = kOneFloat;
    for (auto& stages : board.gammaEnable)
        for (uint32_t& enable : stages)
            enable = 1;
    for (auto& ramp : board.gammaRamp)
        identityRamp(ramp);
    board.genlockMode = 1; // master: a lone board makes its own timing
    board.genlockMethod = 1;
    board.swapInterval = 1;
    board.swapTimeout = 100;
    board.chanlockTest = 2;  // test disabled
    board.syncMode = 2;      // separate sync
    board.multiMsaaMode = 4; // multi-chip antialiasing off
    std::memcpy(board.currentTiming, kPowerOnTiming, sizeof kPowerOnTiming);
}

void initialise(SharedState& state, const Machine& machine, const std::string& bootId) {
    // Has to come first: clearing later would wipe the header and the initialised mutex.
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    state.header.magic = kStateMagic;
    state.header.layoutVersion = kStateLayoutVersion;
    state.header.deviceCapacity = kMaxDevices;
    state.header.size = sizeof state;
    setBootId(state.header, bootId);
    state.header.poweredOnAt = int64_t(std::time(nullptr));
    initLock(state.header.lock);
    applySwitches(state.switches, machine);
    // Also raises the reset counter, so a newly made file starts with resets at 1.
    resetDevices(state);
}

// A file with another layout would have its fields read at wrong offsets, so each of these values
// must agree before the rest is used.
bool headerMatches(const StateHeader& header) {
    return header.magic == kStateMagic && header.layoutVersion == kStateLayoutVersion &&
           header.deviceCapacity == kMaxDevices && header.size == sizeof(SharedState);
}

SharedState* mapState(int fd) {
    // MAP_SHARED makes writes visible to the other processes and carries them to the file. Failure
    // is MAP_FAILED, not null, and is translated for the callers.
    void* address = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<SharedState*>(address);
}

// Maps an existing state file when it is one of ours; null otherwise.
SharedState* mapExisting(const std::string& path, const std::string& bootId) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    SharedState* state = nullptr;
    // The size is checked before mapping, since touching pages past the end of a short file raises
    // SIGBUS.
    if (fstat(fd, &info) == 0 && size_t(info.st_size) == sizeof(SharedState))
        state = mapState(fd);
    // The mapping keeps its own reference to the file, so the descriptor is no longer needed.
    close(fd);
    if (state == nullptr)
        return nullptr;
    if (!headerMatches(state->header)) {
        munmap(state, sizeof(SharedState));
        return nullptr;
    }
    // After a reboot nobody can hold the lock, whatever its word says. The
    // caller's home lock keeps every other opener out while it is re-made.
    if (bootId != state->header.bootId) {
        // The lock is re-made before the new id is stored: if the process dies in between, the old
        // id still differs and the next opener does it again. Device values and switches survive
        // the reboot.
        initLock(state->header.lock);
        setBootId(state->header, bootId);
    }
    return state;
}

SharedState* createFresh(const std::string& path, const Machine& machine, const std::string& bootId,
                         std::string& error) {
    const std::string temporary = temporaryPathBeside(path);
    // O_EXCL refuses a name that already exists, so this never writes into a file someone else has
    // open.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temporary + ": cannot create: " + std::strerror(errno);
        return nullptr;
    }
    SharedState* state = nullptr;
    // The new file is empty and must get its full length before its pages can be touched.
    if (ftruncate(fd, sizeof(SharedState)) == 0)
        state = mapState(fd);
    if (state != nullptr) {
        initialise(*state, machine, bootId);
        msync(state, sizeof(SharedState), MS_SYNC);
    }
    // Contents are flushed before the rename, so the final name does not appear ahead of its data.
    const bool synced = state != nullptr && fsync(fd) == 0;
    if (!synced)
        error = temporary + ": cannot write: " + std::strerror(errno);
    close(fd);
    if (synced) {
        // The mapping belongs to the file and not to its name, so it stays usable after the
        // rename.
        const Status renamed = renameDurably(temporary, path);
        if (renamed.ok())
            return state;
        error = renamed.message();
    }
    // Every failure after the file was created ends here, with or without a mapping, and removes
    // the temporary file.
    if (state != nullptr)
        munmap(state, sizeof(SharedState));
    unlink(temporary.c_str());
    return nullptr;
}

} // namespace

std::unique_ptr<StateFile> StateFile::open(const std::string& home, const Machine& machine,
                                           std::string& error) {
    const std::string path = homeFilePath(home, homefile::kState);
    const std::string bootId = currentBootId();
    SharedState* state = mapExisting(path, bootId);
    if (state == nullptr)
        state = createFresh(path, machine, bootId, error);
    if (state == nullptr)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<StateFile>(new StateFile(state));
}

StateFile::~StateFile() {
    // Ends this process's view; the file and its values remain for the next opener. References
    // obtained from shared() are dead from here on.
    munmap(state_, sizeof(SharedState));
}

StateLock::StateLock(SharedState& state) : mutex_(&state.header.lock) {
    int result = pthread_mutex_lock(mutex_);
    if (result == EOWNERDEAD) {
        // The last holder died mid-call; the values it was writing are as far
        // as it got, the layout is intact.
        pthread_mutex_consistent(mutex_);
        // EOWNERDEAD still hands the lock to this thread, so it counts as success. Unlocking
        // without the consistent mark would leave the mutex unusable for everyone.
        result = 0;
    }
    held_ = result == 0;
}

StateLock::~StateLock() {
    if (held_)
        pthread_mutex_unlock(mutex_);
}

void resetDevices(SharedState& state) {
    for (uint32_t i = 0; i < kMaxDevices; ++i) {
        DeviceState& device = state.devices[i];
        // Clears everything in the slot, including events, sensor overrides and stock gamma,
        // before the nonzero defaults go in.
        std::memset(static_cast<void*>(&device), 0, sizeof device);
        resetBoard(device.board);
        preloadLm80(device.direct.lm80);
    }
    ++state.header.resets;
}

void applySwitches(Switches& switches, const Machine& machine) {
    // Starting from zero turns off every fault that the machine no longer lists.
    std::memset(static_cast<void*>(&switches), 0, sizeof switches);
    switches.trace = machine.trace ? 1 : 0;
    for (const FaultSpec& fault : machine.faults) {
        // A registry fault scoped to one key is no machine-wide switch: the
        // registry asks the machine's description for it (SimMachine).
        for (const SwitchFlag& flag : kSwitchFlags)
            if (flag.kind == fault.kind && fault.keyPath.empty())
                switches.*flag.field = 1;
        // Escape faults fill the slots in list order; those beyond kMaxEscapeFaults are dropped.
        if (fault.kind == FaultKind::Escape && switches.escapeFaultCount < kMaxEscapeFaults)
            switches.escapeFaults[switches.escapeFaultCount++] = {
                fault.code, fault.everySubfunction ? 1u : 0u, fault.subfunction,
                uint32_t(fault.action)};
    }
}

// The reverse of applySwitches: two used escape slots and a set noAdapters word give three specs,
// the escapes first. Faults scoped to one key do not come back, as they were never stored.
std::vector<FaultSpec> faultsOf(const Switches& switches) {
    std::vector<FaultSpec> faults;
    // The second bound keeps the loop inside the array even if the shared count is too large.
    for (uint32_t i = 0; i < switches.escapeFaultCount && i < kMaxEscapeFaults; ++i) {
        const EscapeFaultSlot& slot = switches.escapeFaults[i];
        faults.push_back({FaultKind::Escape, slot.code, slot.everySubfunction != 0,
                          slot.subfunction, EscapeAction(slot.action)});
    }
    for (const SwitchFlag& flag : kSwitchFlags)
        if (switches.*flag.field != 0)
            faults.push_back(FaultSpec{flag.kind});
    return faults;
}

} // namespace kt::sim
