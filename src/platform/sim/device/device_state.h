// The simulated video-processor device's state: one plain structure, mapped
// from the home's device.state into every process of the machine, so the
// board library's device functions, Quillon and ktsim all see one device. A
// process-shared robust mutex in the header guards every change; reads of
// single registers need no lock (each is one aligned 32-bit word).
#pragma once

#include <cstdint>
#include <pthread.h>

namespace kt::sim {

inline constexpr uint64_t kDeviceStateMagic = 0x31564544'584F424B; // "KBOXDEV1"
inline constexpr uint32_t kDeviceStateLayoutVersion = 1;

// Register offsets in the window, as the device decodes them.
namespace obxreg {
inline constexpr uint32_t kReset = 0x00008;
inline constexpr uint32_t kConfigPort = 0x00038;
inline constexpr uint32_t kSerial = 0x00060;
inline constexpr uint32_t kControl = 0x80000;
inline constexpr uint32_t kHActive = 0x84000;
inline constexpr uint32_t kHSync = 0x88000;
inline constexpr uint32_t kHPorches = 0x8C000;
inline constexpr uint32_t kVActive = 0x90000;
inline constexpr uint32_t kVSync = 0x94000;
inline constexpr uint32_t kVPorches = 0x98000;
inline constexpr uint32_t kShutterPhase = 0x9C000;
inline constexpr uint32_t kClockIndexLow = 0xB4020;
inline constexpr uint32_t kClockIndexHigh = 0xB4028;
inline constexpr uint32_t kClockData = 0xB4030;
inline constexpr uint32_t kStrobe = 0xB8000;
// The window's length, word 1 of the map answer.
inline constexpr uint32_t kWindowBytes = 0xC0000;
} // namespace obxreg

inline constexpr uint32_t kClockRegisterCount = 0x200; // the clock generator's register file
inline constexpr uint32_t kDesignNameBytes = 16;

// Live fault and trace switches, copied from machine.json.
struct DeviceSwitches {
    uint32_t trace;
    uint32_t absent;     // the kernel driver cannot be opened
    uint32_t mapFails;   // the map request fails
    uint32_t unmapFails; // the unmap request fails
    uint32_t statusDrops;
    uint32_t statusDropByte; // data byte (from 0) at which the status bit drops
    uint32_t doneNever;      // the done bit is never set
};

// The last value written to each register of the window.
struct DeviceRegisters {
    uint32_t reset;
    uint32_t configPort;
    uint32_t serial;
    uint32_t control;
    uint32_t hActive;
    uint32_t hSync;
    uint32_t hPorches;
    uint32_t vActive;
    uint32_t vSync;
    uint32_t vPorches;
    uint32_t shutterPhase;
    uint32_t clockIndexLow;
    uint32_t clockIndexHigh;
    uint32_t clockData;
    uint32_t strobe;
};

enum class LoadPhase : uint32_t {
    Idle = 0,      // no load since power-on
    Held = 1,      // the configuration control line is low
    Receiving = 2, // taking data bytes
    Failed = 3,    // the status bit dropped; clocks are ignored until the next begin
    Done = 4,      // the whole configuration was taken; counting trailing clocks
    Running = 5,   // enough trailing clocks: the device runs the configuration
};

enum class LoadFailure : uint32_t {
    None = 0,
    BadSync = 1,
    BadVersion = 2,
    BadMode = 3,
    TooLong = 4,
    BadChecksum = 5,
    FaultSwitch = 6,
};

// The configuration port's receiver: bits clocked in, the frame parsed on
// the fly, the checksum accumulated.
struct ConfigurationLoad {
    LoadPhase phase;
    LoadFailure failure;
    uint32_t status; // bit 9 of a read
    uint32_t done;   // bit 10 of a read
    uint32_t bitCount;
    uint32_t shift;
    uint64_t bytesTaken; // data bytes since the begin sequence
    uint32_t crc;        // running CRC-32 state over the frame
    uint32_t frameMode;
    uint32_t payloadLength;
    uint32_t storedCrc;
    uint32_t trailingClocks;
    uint32_t loads; // times the receiver started (rising edges of the control line)
    char designName[kDesignNameBytes];
};

// The configuration the device took last (kept across resets, for people).
struct LoadedConfiguration {
    uint32_t valid;
    uint32_t mode;
    uint32_t payloadLength;
    uint32_t crc;
    uint32_t running; // the trailing clocks followed
    uint32_t reserved;
    char designName[kDesignNameBytes];
};

struct SerialPort {
    uint32_t shift;
    uint32_t bits;
    uint32_t lastFrame; // the bits of the last latched frame
    uint32_t lastFrameBits;
    uint32_t frames;
    uint32_t words[4]; // the value last latched per address
};

struct ClockGenerator {
    uint32_t writes;
    uint32_t droppedWrites; // to indices beyond the register file
    uint8_t registers[kClockRegisterCount];
};

struct DeviceCounters {
    uint64_t accesses; // every register write; waiters watch it move
    uint32_t resets;   // reset pulses (bit 13 rising)
    uint32_t strobes;  // strobe pulses (bit 0 rising)
    uint32_t strayAccesses;
    uint32_t lastStrayOffset;
};

// The machine's virtual clock: waits that returned at once.
struct VirtualClock {
    uint64_t sleeps;
    uint64_t milliseconds;
};

struct DeviceStateHeader {
    uint64_t magic;
    uint32_t layoutVersion;
    uint32_t reserved;
    uint64_t size;
    char bootId[40]; // the lock is re-made after a reboot
    pthread_mutex_t lock;
};

struct SharedDevice {
    DeviceStateHeader header;
    DeviceSwitches switches;
    DeviceRegisters registers;
    ConfigurationLoad load;
    LoadedConfiguration loaded;
    SerialPort serial;
    ClockGenerator clock;
    DeviceCounters counters;
    VirtualClock virtualClock;
};

} // namespace kt::sim
