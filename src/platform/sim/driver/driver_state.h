// The simulated display driver's state: one plain structure, mapped from the
// home's driver.state into every process of the machine, so a value set by
// one process is what the next one reads. Each device of machine.json owns
// the slot of its index. The lock word in the header guards it all
// (state_file.h); it names the file it belongs to, so a copy of the file made
// while the lock was held, or a stray write over it, never leaves it owned.
// A versioned header makes a stale or foreign file get rebuilt (the old one
// is kept beside it).
#pragma once

#include "platform/sim/base/owner_lock.h"
#include "platform/sim/description/machine.h"

#include <cstdint>

namespace kt::sim {

inline constexpr uint64_t kStateMagic = 0x31455441'54534D53; // "SMSTATE1"
inline constexpr uint32_t kStateLayoutVersion = 6;

inline constexpr uint32_t kOutputs = 2;     // primary and secondary video output
inline constexpr uint32_t kGammaStages = 2; // digital and analog
inline constexpr uint32_t kGammaRampBytes = 6144;
inline constexpr uint32_t kStockGammaBytes = 1032;
inline constexpr uint32_t kTimingWords = 11; // the driver timing record
inline constexpr uint32_t kCustomModeCapacity = 64;
inline constexpr uint32_t kSensorSets = 2; // master and slave side
inline constexpr uint32_t kSensorBytes = 10;
inline constexpr uint32_t kLm80Chips = 2; // master and slave
inline constexpr uint32_t kLm80Registers = 0x40;
inline constexpr uint32_t kEventCapacity = 64;

// Everything the board escape keeps. Each set subfunction writes one field
// and the matching get answers from it.
struct BoardRegisters {
    uint32_t gammaValues[kOutputs][3];            // float bit patterns
    uint32_t gammaEnable[kOutputs][kGammaStages]; // per output and stage
    uint8_t gammaRamp[kOutputs][kGammaRampBytes]; // three tables of 1024 16-bit entries
    uint32_t customModeCount;                     // records held in customModes
    uint32_t customModes[kCustomModeCapacity][kTimingWords];
    uint32_t genlockMode;
    uint32_t swapInterval;
    uint32_t swapTimeout;
    uint32_t videoDelay[kOutputs];
    uint32_t chanlockMode[1];    // indexed by the request's first word, which must be 0
    uint32_t subfunction15Calls; // subfunctions 0x80000015 and 0x80000016 carry no data:
    uint32_t subfunction16Calls; // the driver counts them
    uint32_t subfunction17Value; // kept by 0x80000017, answered by 0x80000018
    uint32_t genlockMethod;
    uint32_t chanlockTestMode;
    uint32_t videoOverlapEnable;
    uint32_t videoOverlapPixels;
    uint32_t sensorMode;
    uint32_t syncMode;
    uint32_t spatialTilingMode;
    uint32_t spatialTile[4];
    uint32_t intraSpatialTileMode;
    uint32_t intraSpatialTile[5];
    uint32_t supertilingMode;
    uint32_t extTIEnable;
    uint32_t extTIAttributes[2];
    uint32_t multiMsaaMode;
    uint32_t enhancedVideoMode;
    uint32_t preSetModeDynamic[4];
    uint32_t setModeDynamic;
    uint32_t verticalSyncAlignStatus;
    uint32_t currentTiming[kTimingWords];
    uint32_t subfunction3CValue;
    uint32_t eventFileDumps;
};

// The last DCM or FIFO control the driver carried out, for people to see.
struct DirectOperation {
    int32_t code;   // the direct escape; 0 while there was none
    uint32_t value; // its argument; 0 for a reset
    uint32_t count; // operations of its group so far
    uint32_t reserved;
    int64_t unixSeconds;
};

// What the direct board escapes keep.
struct DirectRegisters {
    uint32_t masterDcm[4]; // input, analog, dual link, high single link
    uint32_t slaveDcm[4];  // input, analog, digital, tertiary
    uint32_t masterDcmResets;
    uint32_t slaveDcmResets;
    uint32_t masterFifoResets;
    uint32_t slaveFifoResets;
    uint32_t lm80[kLm80Chips][kLm80Registers];
    DirectOperation lastDcm;
    DirectOperation lastFifo;
};

// Fixed sensor readings that replace the thermal model, per sensor set.
struct SensorOverrides {
    uint32_t active[kSensorSets];
    uint8_t reading[kSensorSets][kSensorBytes];
};

// The stock gamma ramp a head was given through the driver query escape.
struct StockGamma {
    uint32_t loaded;
    uint8_t payload[kStockGammaBytes];
};

// A change the driver made, for its event file.
struct DriverEvent {
    uint32_t sequence;
    int32_t code;
    uint32_t subfunction;
    uint32_t argument; // the first argument word, if any
    int64_t unixSeconds;
};

struct EventLog {
    uint32_t count; // events ever logged; the last kEventCapacity are kept
    uint32_t reserved;
    DriverEvent entries[kEventCapacity];
};

// The desktop mode a display device shows once a mode change was applied;
// until then (set 0) it shows the current mode of its description.
struct DesktopMode {
    uint32_t set;
    uint32_t width;
    uint32_t height;
    uint32_t refresh;
    uint32_t bitsPerPel;
    int32_t positionX; // of the device's top left corner on the desktop
    int32_t positionY;
    uint32_t changes; // applied mode changes
};

struct DeviceState {
    BoardRegisters board;
    DirectRegisters direct;
    SensorOverrides sensors;
    StockGamma stockGamma;
    EventLog events;
    DesktopMode desktop;
};

struct EscapeFaultSlot {
    int32_t code;
    uint32_t everySubfunction;
    uint32_t subfunction;
    uint32_t action; // EscapeAction
};

// Live switches: a running process sees a change at its next call.
struct Switches {
    uint32_t trace;
    uint32_t pathNoNul;
    uint32_t noAdapters;
    uint32_t registryUnreachable;
    uint32_t registryReadOnly;
    uint32_t noDeviceContext;     // bit i: no device context can be made for device i
    uint32_t settingsErrorActive; // EnumDisplaySettingsEx fails ...
    uint32_t settingsError;       // ... with this last error
    uint32_t settingsChangeFails; // applying a display mode change fails
    uint32_t escapeFaultCount;
    EscapeFaultSlot escapeFaults[kMaxEscapeFaults];
    // The session's faults, one word each.
    uint32_t noWindowStation;
    uint32_t noThreadDesktop;
    uint32_t interactiveStationDenied;
    uint32_t enterStationRefused;
    uint32_t noInputDesktop;
    uint32_t enterDesktopRefused;
    // The shell's faults.
    uint32_t noProgramFiles;
    uint32_t noCleanupProgram;
};

struct StateHeader {
    uint64_t magic;
    uint32_t layoutVersion;
    uint32_t deviceCapacity;
    uint64_t size;
    int64_t poweredOnAt; // unix seconds; the thermal model warms up from here
    uint64_t resets;     // times the driver state was reset
    OwnerLockWord lock;  // the state's lock
};

struct SharedState {
    StateHeader header;
    Switches switches;
    DeviceState devices[kMaxDevices];
};

} // namespace kt::sim
