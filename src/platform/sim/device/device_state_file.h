// Mapping the video-processor device's state file (<home>/device.state), and
// its lock.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/device/device_state.h"

#include <memory>
#include <string>

namespace kt::sim {

class DeviceStateFile {
public:
    // Maps the file for reading and writing. When `mayCreate` (the caller
    // holds the HomeLock) a missing file is made at power-on values, and one
    // that is not a device state of this layout is kept beside the new one as
    // device.state.damaged-TIME (keepDamaged), with `notice` saying so. A home that cannot be
    // written gives a read-only mapping. Null on failure, with `error` set.
    static std::unique_ptr<DeviceStateFile> open(const std::string& home, bool mayCreate,
                                                 std::string& error, std::string& notice);
    // Maps an existing file read-only, for looking at it: nothing is made,
    // locked or written. Null when there is none yet (`error` then empty) or
    // it cannot be used.
    static std::unique_ptr<DeviceStateFile> look(const std::string& home, std::string& error);
    // For a file whose lock nobody releases (its word names an owner that
    // neither runs nor dies, so lockDevice gave up): keeps it beside a new
    // one at power-on values, with `notice` saying so. The caller holds the
    // HomeLock. Null on failure, with `error` set.
    static std::unique_ptr<DeviceStateFile> replaceStuck(const std::string& home,
                                                         std::string& error, std::string& notice);
    ~DeviceStateFile();
    DeviceStateFile(const DeviceStateFile&) = delete;
    DeviceStateFile& operator=(const DeviceStateFile&) = delete;

    SharedDevice& shared() { return *state_; }
    bool writable() const { return writable_; }
    const std::string& path() const { return path_; }

private:
    DeviceStateFile(SharedDevice* state, bool writable, std::string path)
        : state_(state), writable_(writable), path_(std::move(path)) {}
    SharedDevice* state_;
    bool writable_;
    std::string path_;
};

// Takes the device's process-shared robust lock. A holder that died leaves
// it to the next taker. A waiter gives up (false) only when the holder has
// made no register access for kDeviceLockPatienceSeconds, so a stuck or
// foreign holder never hangs it, and a failed lock is never run unlocked.
inline constexpr int kDeviceLockPatienceSeconds = 5;
bool lockDevice(SharedDevice& device);
void unlockDevice(SharedDevice& device);

// The live switches as the machine's device faults and trace switch set them.
DeviceSwitches deviceSwitchesOf(const Machine& machine);

} // namespace kt::sim
