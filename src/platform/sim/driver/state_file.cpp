/*
 * Opens, checks, creates and resets the memory-mapped state that the processes of a simulated
 * machine share, and guards it with an owner lock stored in the file itself. Opening tries the
 * existing file first: a usable one is mapped as it is, a damaged one is set aside, and a fresh
 * one is then built under a temporary name and renamed into place. A writable file's lock word is
 * tied to its device and inode before the StateFile is handed out, which StateLock relies on. The
 * last functions convert between the machine description's fault list and the flat switch words in
 * the state.
 */
#include "platform/sim/driver/state_file.h"

#include "platform/sim/base/atomic_file.h"
#include "platform/sim/base/home.h"
#include "platform/sim/base/owner_lock.h"
#include "platform/sim/driver/lm80.h"
#include "platform/sim/driver/timings.h"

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
    uint32_t Switches::*field;
};
// One table serves both directions: switchesOf sets a word through the member pointer and faultsOf
// reads it back. A new on/off fault needs a row here, or both functions pass over it.
constexpr SwitchFlag kSwitchFlags[] = {
    {FaultKind::PathNoNul, &Switches::pathNoNul},
    {FaultKind::RegistryUnreachable, &Switches::registryUnreachable},
    {FaultKind::RegistryReadOnly, &Switches::registryReadOnly},
    {FaultKind::NoAdapters, &Switches::noAdapters},
    {FaultKind::DisplayChangeFail, &Switches::settingsChangeFails},
    {FaultKind::NoWindowStation, &Switches::noWindowStation},
    {FaultKind::NoThreadDesktop, &Switches::noThreadDesktop},
    {FaultKind::InteractiveStationDenied, &Switches::interactiveStationDenied},
    {FaultKind::EnterStationRefused, &Switches::enterStationRefused},
    {FaultKind::NoInputDesktop, &Switches::noInputDesktop},
    {FaultKind::EnterDesktopRefused, &Switches::enterDesktopRefused},
    {FaultKind::NoProgramFiles, &Switches::noProgramFiles},
    {FaultKind::NoCleanupProgram, &Switches::noCleanupProgram},
};

constexpr uint32_t kOneFloat = 0x3F800000; // 1.0f, the gamma every output starts with

// The identity ramp: entry i of each 1024-entry table is i.
void identityRamp(uint8_t (&ramp)[kGammaRampBytes]) {
    for (uint32_t i = 0; i < kGammaRampBytes / 2; ++i) {
        // The ramp holds 3072 entries, so entry 1024 is 0 again and begins the second table.
        const uint16_t entry = uint16_t(i % 1024);
        std::memcpy(ramp + 2 * i, &entry, 2);
    }
}

void resetBoard(BoardRegisters& board) {
    // The caller has just zeroed the slot, so only the fields whose power-on value is not zero are
    // set here.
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
    board.chanlockTestMode = 2; // test disabled
    board.syncMode = 2;         // separate sync
    board.multiMsaaMode = 4;    // multi-chip antialiasing off
}

// A board starts out generating the timing of its description's current
// desktop mode (1280x1024 at 60 Hz when it has none).
void resetTiming(BoardRegisters& board, const DeviceDescription* description) {
    if (description != nullptr && !description->modes.empty()) {
        // currentMode is used as an index without a check, so the description must keep it within
        // modes.
        const DisplayMode& mode = description->modes[description->currentMode];
        timingForMode(mode.width, mode.height, mode.refresh, board.currentTiming);
    } else {
        timingForMode(1280, 1024, 60, board.currentTiming);
    }
}

void initialise(SharedState& state, const Machine& machine) {
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    state.header.magic = kStateMagic;
    state.header.layoutVersion = kStateLayoutVersion;
    state.header.deviceCapacity = kMaxDevices;
    state.header.size = sizeof state;
    state.header.poweredOnAt = int64_t(std::time(nullptr));
    // The switches and devices are filled in after the memset, which would otherwise wipe them.
    applySwitches(state.switches, machine);
    resetDevices(state, machine);
}

// The size is compared as well as the version, so a structure that changed size without a new
// version number is still rejected.
bool headerMatches(const StateHeader& header) {
    return header.magic == kStateMagic && header.layoutVersion == kStateLayoutVersion &&
           header.deviceCapacity == kMaxDevices && header.size == sizeof(SharedState);
}

// Why the devices' states are no driver's own, naming the device; else empty.
std::string implausibleDevice(const SharedState& state) {
    for (uint32_t i = 0; i < kMaxDevices; ++i)
        if (std::string why = implausibility(state.devices[i]); !why.empty())
            return "device " + std::to_string(i) + ": " + why;
    return {};
}

bool readOnlyError(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

SharedState* mapState(int fd, bool writable) {
    // MAP_SHARED lets stores reach the other processes. Write access is asked for only on a
    // descriptor opened for writing, since mmap refuses a writable shared mapping of a read-only
    // one.
    void* address = mmap(nullptr, sizeof(SharedState), PROT_READ | (writable ? PROT_WRITE : 0),
                         MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<SharedState*>(address);
}

// A plain holder without a destructor: whoever fills it must unmap and close, until StateFile
// takes the descriptor and the mapping over.
struct Mapping {
    int fd = -1;
    SharedState* state = nullptr;
    bool writable = true;
    uint64_t device = 0; // the file's identity, for its lock word
    uint64_t inode = 0;
};

void identify(Mapping& mapping, const struct stat& info) {
    mapping.device = uint64_t(info.st_dev);
    mapping.inode = uint64_t(info.st_ino);
}

// Missing and Damaged both lead to a new file, while Failed makes open give up and leave the
// existing file alone.
enum class Found { Usable, Missing, Damaged, Failed };

// Maps an existing state file when it is one of ours. Damaged: `reason`
// says what is wrong with it; Failed: `error` says why it cannot be used.
Found mapExisting(const std::string& path, Mapping& mapping, std::string& reason,
                  std::string& error) {
    mapping.fd = openRegularFile(path, O_RDWR);
    // Only a permission or read-only error earns a second try. After it, errno belongs to
    // whichever open came last, and the checks below judge that one.
    if (mapping.fd < 0 && readOnlyError(errno)) {
        mapping.writable = false;
        mapping.fd = openRegularFile(path, O_RDONLY);
    }
    if (mapping.fd < 0) {
        if (errno == ENOENT)
            return Found::Missing;
        if (errno == EINVAL) {
            reason = "not a regular file";
            return Found::Damaged;
        }
        error = path + ": cannot open: " + std::strerror(errno);
        return Found::Failed;
    }
    struct stat info {};
    // The size is checked before mapping, because touching mapped pages beyond the end of a
    // shorter file raises SIGBUS. The header is checked before the device contents, which mean
    // nothing under another layout.
    if (fstat(mapping.fd, &info) != 0 || size_t(info.st_size) != sizeof(SharedState))
        reason = std::to_string(info.st_size) + " bytes where the driver state has " +
                 std::to_string(sizeof(SharedState));
    else if ((mapping.state = mapState(mapping.fd, mapping.writable)) == nullptr)
        error = path + ": cannot map: " + std::strerror(errno);
    else if (!headerMatches(mapping.state->header))
        reason = "its header is not that of this sim's driver state";
    else
        reason = implausibleDevice(*mapping.state);
    if (reason.empty() && error.empty()) {
        identify(mapping, info);
        return Found::Usable;
    }
    if (mapping.state != nullptr)
        munmap(mapping.state, sizeof(SharedState));
    close(mapping.fd);
    // Clears the closed descriptor and the unmapped address, so open carries no stale handles into
    // createFresh.
    mapping = {};
    return reason.empty() ? Found::Failed : Found::Damaged;
}

bool createFresh(const std::string& path, const Machine& machine, Mapping& mapping,
                 std::string& error) {
    const std::string temporary = temporaryPathBeside(path);
    // O_EXCL makes the call fail if the temporary name already exists, so a file left there by
    // someone else is never overwritten.
    const int fd =
        ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temporary + ": cannot create: " + std::strerror(errno);
        return false;
    }
    SharedState* state = nullptr;
    // The new file is empty at this point and must get its full size before initialise stores into
    // the mapping.
    if (reserveFileSpace(fd, sizeof(SharedState)))
        state = mapState(fd, true);
    if (state != nullptr) {
        initialise(*state, machine);
        msync(state, sizeof(SharedState), MS_SYNC);
    }
    struct stat info {};
    // The contents are flushed before the rename, so the final name does not point at data that
    // has yet to reach the disk. The identity read here stays valid afterwards, because a rename
    // keeps the inode.
    const bool synced = state != nullptr && fsync(fd) == 0 && fstat(fd, &info) == 0;
    if (!synced)
        error = temporary + ": cannot write: " + std::strerror(errno);
    if (synced) {
        const Status renamed = renameDurably(temporary, path);
        if (renamed.ok()) {
            // From here the descriptor and the mapping belong to the caller; every other way out
            // releases both and removes the temporary file.
            mapping = {fd, state, true};
            identify(mapping, info);
            return true;
        }
        error = renamed.message();
    }
    if (state != nullptr)
        munmap(state, sizeof(SharedState));
    close(fd);
    unlink(temporary.c_str());
    return false;
}

} // namespace

std::unique_ptr<StateFile> StateFile::open(const std::string& home, const Machine& machine,
                                           std::string& error, std::string& notice) {
    const std::string path = homeFilePath(home, homefile::kState);
    Mapping mapping;
    std::string reason;
    switch (mapExisting(path, mapping, reason, error)) {
    case Found::Usable:
        break;
    case Found::Failed:
        return nullptr;
    case Found::Damaged: {
        std::string keptAs;
        // If the damaged file cannot be set aside, opening stops here, so the new file never
        // replaces the only copy.
        if (const Status kept = keepDamaged(path, keptAs); !kept.ok()) {
            error = kept.message() + " (" + reason + ")";
            return nullptr;
        }
        notice = path + ": damaged (" + reason + "); kept as " + keptAs +
                 ", and the driver starts again from its power-on values";
        [[fallthrough]];
    }
    case Found::Missing:
        if (!createFresh(path, machine, mapping, error))
            return nullptr;
        break;
    }
    // A word naming another file came with a copy of the file: its holder, if
    // any, holds the original. Nobody uses this file's lock yet, since every
    // opener comes here with the home locked.
    OwnerLockWord& lock = mapping.state->header.lock;
    // A read-only mapping cannot be written, so a foreign word stays in place there and StateLock
    // compares the identity itself.
    if (mapping.writable && !ownerLockBelongsTo(lock, mapping.device, mapping.inode))
        resetOwnerLock(lock, mapping.device, mapping.inode);
    // The constructor is private, which is why this uses new instead of std::make_unique.
    return std::unique_ptr<StateFile>(
        new StateFile(mapping.fd, mapping.state, mapping.writable, mapping.device, mapping.inode));
}

// A StateLock refers to its StateFile and unlocks through the mapping, so it must be destroyed
// before this runs.
StateFile::~StateFile() {
    munmap(state_, sizeof(SharedState));
    close(fd_);
}

StateLock::StateLock(StateFile& file) : file_(file) {
    OwnerLockWord& word = file_.state_->header.lock;
    // Taking the lock stores into the word, which would fault in a read-only mapping; such a
    // process waits instead and owns nothing afterwards.
    if (file_.writable_)
        lockOwner(word);
    else if (ownerLockBelongsTo(word, file_.device_, file_.inode_))
        waitUntilUnowned(word); // a word of another file (a copy) holds nothing here
    held_ = true;
}

StateLock::~StateLock() {
    if (held_ && file_.writable_)
        unlockOwner(file_.state_->header.lock);
}

std::string implausibility(const DeviceState& device) {
    const uint32_t count = device.board.customModeCount;
    // A count of 64 fills the table exactly and passes; 65 would lead a reader past the end of
    // customModes.
    if (count > kCustomModeCapacity)
        return "customModeCount " + std::to_string(count) + " is more than the " +
               std::to_string(kCustomModeCapacity) + " custom modes the driver state holds";
    return {};
}

void resetDevices(SharedState& state, const Machine& machine) {
    for (uint32_t i = 0; i < kMaxDevices; ++i) {
        DeviceState& device = state.devices[i];
        // This also drops the device's events, stock gamma, sensor overrides and desktop mode, but
        // leaves the live switches as they are.
        std::memset(static_cast<void*>(&device), 0, sizeof device);
        resetBoard(device.board);
        // Slots beyond the described devices are reset too, with the default timing.
        resetTiming(device.board, i < machine.devices.size() ? &machine.devices[i] : nullptr);
        preloadLm80(device.direct.lm80);
    }
    // A fresh file goes through here once, so its count starts at 1.
    ++state.header.resets;
}

Switches switchesOf(const Machine& machine) {
    // Starting from zero turns off each fault the machine no longer lists.
    Switches switches{};
    switches.trace = machine.trace ? 1 : 0;
    for (const FaultSpec& fault : machine.faults) {
        // A registry fault scoped to one key is no machine-wide switch: the
        // registry asks the machine's description for it (SimMachine).
        for (const SwitchFlag& flag : kSwitchFlags)
            if (flag.kind == fault.kind && fault.keyPath.empty())
                switches.*flag.field = 1;
        // With several such faults, the last one's error code wins.
        if (fault.kind == FaultKind::DisplaySettingsError) {
            switches.settingsErrorActive = 1;
            switches.settingsError = fault.lastError;
        }
        // Escape faults beyond the table's capacity are dropped, in the order of the list.
        if (fault.kind == FaultKind::Escape && switches.escapeFaultCount < kMaxEscapeFaults)
            switches.escapeFaults[switches.escapeFaultCount++] = {
                fault.code, fault.everySubfunction ? 1u : 0u, fault.subfunction,
                uint32_t(fault.action)};
        if (fault.kind == FaultKind::NoDeviceContext && fault.device < kMaxDevices)
            switches.noDeviceContext |= 1u << fault.device;
    }
    return switches;
}

void applySwitches(Switches& switches, const Machine& machine) {
    // Replaces the whole structure, so a switch changed by hand since the last call is lost.
    switches = switchesOf(machine);
}

std::vector<FaultSpec> faultsOf(const Switches& switches) {
    std::vector<FaultSpec> faults;
    // The count comes from shared memory, so it is bounded again before it indexes the table.
    for (uint32_t i = 0; i < switches.escapeFaultCount && i < kMaxEscapeFaults; ++i) {
        const EscapeFaultSlot& slot = switches.escapeFaults[i];
        faults.push_back({FaultKind::Escape, slot.code, slot.everySubfunction != 0,
                          slot.subfunction, EscapeAction(slot.action)});
    }
    // The original order of the list is not kept: faults come back grouped by kind, and a registry
    // fault scoped to one key is absent because it never became a switch.
    for (const SwitchFlag& flag : kSwitchFlags)
        if (switches.*flag.field != 0)
            faults.push_back(FaultSpec{flag.kind});
    if (switches.settingsErrorActive != 0) {
        FaultSpec fault{FaultKind::DisplaySettingsError};
        fault.lastError = switches.settingsError;
        faults.push_back(fault);
    }
    for (uint32_t device = 0; device < kMaxDevices; ++device)
        if (switches.noDeviceContext & (1u << device)) {
            FaultSpec fault{FaultKind::NoDeviceContext};
            fault.device = device;
            faults.push_back(fault);
        }
    return faults;
}

} // namespace kt::sim
