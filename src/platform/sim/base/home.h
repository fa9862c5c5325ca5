// Where a simulated machine lives: its home directory and the files in it.
#pragma once

#include "platform/sim/base/status.h"

#include <string>
#include <string_view>

namespace kt::sim {

// The files of a home.
namespace homefile {
inline constexpr std::string_view kMachine = "machine.json"; // the machine description
inline constexpr std::string_view kState = "driver.state";   // the display driver's state
inline constexpr std::string_view kRegistry = "registry.db"; // the registry
inline constexpr std::string_view kTrace = "trace.jsonl";    // the trace, one JSON line each
inline constexpr std::string_view kLock = ".lock";           // serialises changes of the files
inline constexpr std::string_view kEvents = "events";        // the driver's event file dumps
inline constexpr std::string_view kProgramFiles = "Program Files"; // the Program Files folder
inline constexpr std::string_view kProgramOutput = "programs.log"; // what started programs print
inline constexpr std::string_view kDevice = "device.state"; // the video-processor device's state
inline constexpr std::string_view kObx = "obx";             // the device's configuration files
} // namespace homefile

// The home the environment names: KTSIM_HOME, else $XDG_STATE_HOME/ktsim,
// else ~/.local/state/ktsim. Empty variables count as unset, and so does a
// relative XDG_STATE_HOME; a home that would depend on the working directory
// is refused, with the reason in the failure.
Status findHome(std::string& home);

// findHome's home, or "" when there is none.
std::string resolveHomePath();

// home + "/" + file.
std::string homeFilePath(std::string_view home, std::string_view file);

// Creates the directory and its missing parents.
Status makeDirectories(const std::string& path);

// Moves a damaged file of the home aside, to `path` + ".damaged-" + UTC time,
// so that a new one can take its place without losing what was there.
// Answers the name it was kept under.
Status keepDamaged(const std::string& path, std::string& keptAs);

// Tells the user of the process about trouble with the simulated machine, on
// standard error and once per distinct message, however often it recurs.
void reportProblem(const std::string& problem);

// The machine's generation: a counter in the home's lock file (a file the
// sim never replaces), bumped by whoever rewrites machine.json with the home
// locked, and mapped by every process, so a running process notices a
// changed machine with one load from memory, no system call.
class MachineGeneration {
public:
    // Maps the counter of `home`; unmapped (valid() false) where the lock file
    // cannot be read or is too short and the process may not lengthen it.
    explicit MachineGeneration(const std::string& home);
    ~MachineGeneration();
    MachineGeneration(const MachineGeneration&) = delete;
    MachineGeneration& operator=(const MachineGeneration&) = delete;

    bool valid() const { return word_ != nullptr; }
    uint64_t load() const;

private:
    uint64_t* word_ = nullptr;
};

// Bumps the generation; call with the home locked, after machine.json was
// written. Does nothing where the lock file cannot be written (a read-only
// home, where nothing changes).
void bumpMachineGeneration(const std::string& home);

// An exclusive lock on the home's lock file, held for the lifetime of the
// object. Read-modify-write of machine.json and the creation of state files
// happen under it, so concurrent tools never lose each other's changes. In a
// home the process may only read, the lock file is opened for reading (or,
// when it is missing there, nothing is locked: nobody can change that home).
class HomeLock {
public:
    explicit HomeLock(const std::string& home);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    bool held() const { return fd_ >= 0 || readOnly_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool readOnly_ = false; // a read-only home without a lock file
    std::string error_;
};

} // namespace kt::sim
