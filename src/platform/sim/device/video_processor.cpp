/*
 * Simulates the video processor's register window on the shared state. writeRegister passes each
 * offset to its handler, and control bits act on a change from the previous word, so the stored
 * register is an input to the next write. On the configuration port, clock edges build bytes,
 * takeByte checks the frame as it arrives and finishFrame accepts it; enough further clocks then
 * start the device. Writes change several fields together and belong under the device lock, while
 * readRegister loads single words without it.
 */
#include "platform/sim/device/video_processor.h"

#include "platform/sim/device/configuration_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kt::sim::obx {
namespace {

namespace cfg = configdata;

// Register words are read without the lock, so every access to one is a
// single relaxed atomic word access (a plain load or store on the machine).
uint32_t loadWord(uint32_t& word) {
    return std::atomic_ref<uint32_t>(word).load(std::memory_order_relaxed);
}
void storeWord(uint32_t& word, uint32_t value) {
    std::atomic_ref<uint32_t>(word).store(value, std::memory_order_relaxed);
}

// Configuration port bits.
constexpr uint32_t kDataBits = 0xFF;
constexpr uint32_t kControlLine = 0x100;
// Status and done appear only in reads, where readRegister builds them from the load; writing them
// does not affect the load.
constexpr uint32_t kStatusBit = 0x200;
constexpr uint32_t kDoneBit = 0x400;
constexpr uint32_t kDataClock = 0x1000;
// Trailing clocks the device needs after the last byte to start running.
constexpr uint32_t kStartClocks = 40;

constexpr uint32_t kResetBit = 0x2000;
constexpr uint32_t kStrobeBit = 0x1;
constexpr uint32_t kSerialClock = 0x1, kSerialLatch = 0x2, kSerialData = 0x4;
constexpr uint32_t kSerialFrameBits = 14;

// The registers that simply keep what was written, by offset.
struct PlainRegister {
    uint32_t offset;
    uint32_t DeviceRegisters::*field;
};
// The clock index registers belong here because writing them has no effect of its own:
// writeClockData reads them when the data arrives.
constexpr PlainRegister kPlainRegisters[] = {
    {obxreg::kControl, &DeviceRegisters::control},
    {obxreg::kHActive, &DeviceRegisters::hActive},
    {obxreg::kHSync, &DeviceRegisters::hSync},
    {obxreg::kHPorches, &DeviceRegisters::hPorches},
    {obxreg::kVActive, &DeviceRegisters::vActive},
    {obxreg::kVSync, &DeviceRegisters::vSync},
    {obxreg::kVPorches, &DeviceRegisters::vPorches},
    {obxreg::kShutterPhase, &DeviceRegisters::shutterPhase},
    {obxreg::kClockIndexLow, &DeviceRegisters::clockIndexLow},
    {obxreg::kClockIndexHigh, &DeviceRegisters::clockIndexHigh},
};

uint32_t* plainRegister(DeviceRegisters& registers, uint32_t offset) {
    for (const PlainRegister& row : kPlainRegisters)
        if (row.offset == offset)
            return &(registers.*row.field);
    return nullptr;
}

// Zero is a valid start for these plain structures: LoadPhase::Idle and LoadFailure::None are both
// 0.
template <typename Part> void clearPart(Part& part) {
    std::memset(static_cast<void*>(&part), 0, sizeof part);
}

// 0xBFFFC is the last word inside and 0xC0000 the first outside; 0x00062 is refused as unaligned.
bool insideWindow(uint32_t offset) {
    return offset % 4 == 0 && offset < obxreg::kWindowBytes;
}

// --- the configuration receiver ------------------------------------------------

void failLoad(ConfigurationLoad& load, LoadFailure failure) {
    // The host sees a failure as the status bit reading 0. Done is still 0 here, since only a
    // frame that passed its checksum sets it.
    load.phase = LoadPhase::Failed;
    load.failure = failure;
    storeWord(load.status, 0);
}

// takeByte ORs the length and checksum into their words, so these must start at zero, as must the
// bit position. Only the count of loads survives.
void beginLoad(ConfigurationLoad& load) {
    const uint32_t loads = load.loads + 1;
    clearPart(load);
    load.loads = loads;
    load.phase = LoadPhase::Receiving;
    load.crc = cfg::kCrcStart;
    storeWord(load.status, 1);
}

// The running CRC is kept uncomplemented and is inverted for the comparison. `loaded` changes only
// after a match, so a failed load leaves the previous record in place.
void finishFrame(SharedDevice& device) {
    ConfigurationLoad& load = device.load;
    if (~load.crc != load.storedCrc) {
        failLoad(load, LoadFailure::BadChecksum);
        return;
    }
    load.phase = LoadPhase::Done;
    // With doneNever the load still succeeds inside: only the bit the host polls stays 0, and
    // trailing clocks still lead to Running.
    if (device.switches.doneNever == 0)
        storeWord(load.done, 1);
    LoadedConfiguration& loaded = device.loaded;
    loaded.valid = 1;
    loaded.mode = load.frameMode;
    loaded.payloadLength = load.payloadLength;
    loaded.crc = load.storedCrc;
    loaded.running = 0;
    std::memcpy(loaded.designName, load.designName, kDesignNameBytes);
}

// One data byte of the frame, parsed as it arrives.
void takeByte(SharedDevice& device, uint8_t byte) {
    ConfigurationLoad& load = device.load;
    const uint64_t index = load.bytesTaken++;
    // Tested before parsing, so the byte at statusDropByte is counted but neither checked nor
    // added to the CRC.
    if (device.switches.statusDrops != 0 && index == device.switches.statusDropByte)
        return failLoad(load, LoadFailure::FaultSwitch);
    // The length is partial until byte 11, but checksumAt is never below kFrameHeaderBytes, so the
    // whole header enters the CRC. The 64-bit sum cannot wrap, whatever length arrives.
    const uint64_t checksumAt = uint64_t(cfg::kFrameHeaderBytes) + load.payloadLength;
    if (index < checksumAt)
        load.crc = cfg::crcUpdate(load.crc, byte);
    if (index < sizeof cfg::kSync) {
        if (byte != uint8_t(cfg::kSync[index]))
            failLoad(load, LoadFailure::BadSync);
    } else if (index == 4) {
        if (byte != cfg::kVersion)
            failLoad(load, LoadFailure::BadVersion);
    } else if (index == 5) {
        // Stored before the test, so a refused load still shows which mode it carried.
        load.frameMode = byte;
        if (byte != 1 && byte != 2)
            failLoad(load, LoadFailure::BadMode);
    } else if (index >= 8 && index < 12) {
        // Lowest byte first: 00 04 00 00 gives 0x400, or 1024. The limit is tested once the last
        // of the four is in, before the payload.
        load.payloadLength |= uint32_t(byte) << (8 * (index - 8));
        if (index == 11 && load.payloadLength > cfg::kMaxPayloadBytes)
            failLoad(load, LoadFailure::TooLong);
    } else if (index >= cfg::kNameOffset && index < cfg::kFrameHeaderBytes) {
        load.designName[index - cfg::kNameOffset] = char(byte);
    } else if (index >= checksumAt) {
        // Also lowest byte first, and kept out of the CRC. Payload bytes are counted and summed
        // but not stored.
        load.storedCrc |= uint32_t(byte) << (8 * (index - checksumAt));
        if (index == checksumAt + cfg::kChecksumBytes - 1)
            finishFrame(device);
    }
}

// A rising edge of the data clock with the control line high.
void clockEdge(SharedDevice& device, uint32_t port) {
    ConfigurationLoad& load = device.load;
    switch (load.phase) {
    // The host keeps the byte on the port for eight clocks, and clock n samples bit n, counting
    // from 0. Holding 0xA5 throughout therefore rebuilds 0xA5.
    case LoadPhase::Receiving:
        // One bit per clock, least significant first, from the byte presented.
        load.shift |= ((port >> load.bitCount) & 1) << load.bitCount;
        if (++load.bitCount == 8) {
            const uint8_t byte = uint8_t(load.shift & kDataBits);
            load.bitCount = 0;
            load.shift = 0;
            takeByte(device, byte);
        }
        break;
    case LoadPhase::Done:
        // The 40th clock after the one that completed the frame starts the device; after 39 it is
        // still Done.
        if (++load.trailingClocks >= kStartClocks) {
            load.phase = LoadPhase::Running;
            device.loaded.running = 1;
        }
        break;
    default:
        break;
    }
}

// The control line is tested before the clock, so a write that raises both begins a load but takes
// no bit. From 0, writing 0x100 begins, 0x11A5 clocks in bit 0 of 0xA5, and 0x1A5 lowers the clock
// so that the next 0x11A5 counts as an edge.
void writeConfigPort(SharedDevice& device, uint32_t value) {
    const uint32_t previous = device.registers.configPort;
    storeWord(device.registers.configPort, value);
    const bool lineWas = (previous & kControlLine) != 0, lineIs = (value & kControlLine) != 0;
    if (lineWas && !lineIs) {
        device.load.phase = LoadPhase::Held;
        storeWord(device.load.status, 0);
        storeWord(device.load.done, 0);
    } else if (!lineWas && lineIs) {
        beginLoad(device.load);
    } else if (lineIs && (value & kDataClock) != 0 && (previous & kDataClock) == 0) {
        clockEdge(device, value);
    }
}

// --- the other registers with an effect -------------------------------------------

void writeReset(SharedDevice& device, uint32_t value) {
    const uint32_t previous = device.registers.reset;
    storeWord(device.registers.reset, value);
    // Holding the bit high counts as one reset. A load in Receiving or Done is not interrupted;
    // only Running falls back to Idle.
    if ((value & kResetBit) != 0 && (previous & kResetBit) == 0) {
        ++device.counters.resets;
        // A reset stops the running design; the record of it stays.
        if (device.load.phase == LoadPhase::Running)
            device.load.phase = LoadPhase::Idle;
        device.loaded.running = 0;
    }
}

// Counts changes from 0 to 1: after a 0, the writes 1, 1, 0, 1 make two strobes.
void writeStrobe(SharedDevice& device, uint32_t value) {
    const uint32_t previous = device.registers.strobe;
    storeWord(device.registers.strobe, value);
    if ((value & kStrobeBit) != 0 && (previous & kStrobeBit) == 0)
        ++device.counters.strobes;
}

// The clock is handled before the latch, so a write raising both shifts its bit in first. Bits
// come most significant first: frame 0x205 stores value 5 at address 1. Extra clocks push older
// bits out of the 14 kept, a short frame is latched all the same, and lastFrameBits tells the real
// count.
void writeSerial(SharedDevice& device, uint32_t value) {
    const uint32_t previous = device.registers.serial;
    storeWord(device.registers.serial, value);
    SerialPort& serial = device.serial;
    if ((value & kSerialClock) != 0 && (previous & kSerialClock) == 0) {
        serial.shift = (serial.shift << 1) | ((value & kSerialData) ? 1 : 0);
        ++serial.bits;
    }
    if ((value & kSerialLatch) != 0 && (previous & kSerialLatch) == 0) {
        // The frame: three zero bits, a 2-bit address, a 9-bit value.
        const uint32_t frame = serial.shift & ((1u << kSerialFrameBits) - 1);
        serial.lastFrame = frame;
        serial.lastFrameBits = serial.bits;
        serial.words[(frame >> 9) & 3] = frame & 0x1FF;
        ++serial.frames;
        serial.shift = 0;
        serial.bits = 0;
    }
}

// Both index registers must be written first, and the index does not advance by itself. High 1
// with low 0x23 selects 0x123; high 2 with low 0 gives 0x200, beyond the file, so the write is
// only counted as dropped.
void writeClockData(SharedDevice& device, uint32_t value) {
    storeWord(device.registers.clockData, value);
    const uint32_t index =
        ((device.registers.clockIndexHigh & 0xFF) << 8) | (device.registers.clockIndexLow & 0xFF);
    ClockGenerator& clock = device.clock;
    ++clock.writes;
    if (index < kClockRegisterCount)
        clock.registers[index] = uint8_t(value & 0xFF);
    else
        ++clock.droppedWrites;
}

} // namespace

// The configuration port does not read back what was written: with status and done set it gives
// 0x600. Where no register exists, `known` is false and the value is 0 inside the window, or all
// ones if outside or unaligned.
uint32_t readRegister(SharedDevice& device, uint32_t offset, bool& known) {
    known = true;
    DeviceRegisters& registers = device.registers;
    switch (offset) {
    case obxreg::kConfigPort:
        return (loadWord(device.load.status) ? kStatusBit : 0) |
               (loadWord(device.load.done) ? kDoneBit : 0);
    case obxreg::kReset:
        return loadWord(registers.reset);
    case obxreg::kSerial:
        return loadWord(registers.serial);
    case obxreg::kClockData:
        return loadWord(registers.clockData);
    case obxreg::kStrobe:
        return loadWord(registers.strobe);
    default:
        break;
    }
    if (uint32_t* word = plainRegister(registers, offset))
        return loadWord(*word);
    known = false;
    return insideWindow(offset) ? 0 : 0xFFFFFFFF;
}

// The access count moves for stray writes too, and lockDevice's waiters take it as a sign of life.
// False means no register has this offset and the value was not stored.
bool writeRegister(SharedDevice& device, uint32_t offset, uint32_t value) {
    ++device.counters.accesses;
    switch (offset) {
    case obxreg::kConfigPort:
        writeConfigPort(device, value);
        return true;
    case obxreg::kReset:
        writeReset(device, value);
        return true;
    case obxreg::kSerial:
        writeSerial(device, value);
        return true;
    case obxreg::kClockData:
        writeClockData(device, value);
        return true;
    case obxreg::kStrobe:
        writeStrobe(device, value);
        return true;
    default:
        break;
    }
    if (uint32_t* word = plainRegister(device.registers, offset)) {
        storeWord(*word, value);
        return true;
    }
    ++device.counters.strayAccesses;
    device.counters.lastStrayOffset = offset;
    return false;
}

// The header, with its lock, the switches and the virtual clock are left alone, so configured
// faults stay in force.
void powerOn(SharedDevice& device) {
    clearPart(device.registers);
    clearPart(device.load);
    clearPart(device.loaded);
    clearPart(device.serial);
    clearPart(device.clock);
    clearPart(device.counters);
}

// False means an impossible request, with `word` untouched; a valid but empty slot gives true and
// kNoDevice. The function sits above the low 8 bits: 0x010 is function 0, offset 0x10, while 0x110
// asks function 1 and finds no device.
bool readPciConfig(const VideoProcessorDescription& description, uint32_t bus, uint32_t device,
                   uint32_t functionAndOffset, uint32_t& word) {
    const uint32_t function = functionAndOffset >> 8, offset = functionAndOffset & 0xFF;
    const auto& buses = description.pciBuses;
    if (std::find(buses.begin(), buses.end(), bus) == buses.end() || device > 31 || function > 7 ||
        offset % 4 != 0)
        return false;
    word = kNoDevice;
    if (bus != description.bus || device != description.device || function != 0)
        return true;
    // A single-function multimedia device with its window behind BAR 0.
    switch (offset) {
    case 0x00:
        word = kIdentification;
        break;
    case 0x04:
        word = 0x02000006; // memory space and bus master on
        break;
    case 0x08:
        word = 0x04800001; // class 04 (multimedia), subclass 80 (other), revision 1
        break;
    case 0x10:
        word = 0xE0000000; // BAR 0: the register window
        break;
    case 0x2C:
        word = kIdentification; // subsystem: the same ids
        break;
    // This includes offset 0x0C, whose zero header type byte marks a single-function device with
    // the standard layout.
    default:
        word = 0;
        break;
    }
    return true;
}

const char* loadFailureText(LoadFailure failure) {
    switch (failure) {
    case LoadFailure::None:
        return "none";
    case LoadFailure::BadSync:
        return "bad sync word";
    case LoadFailure::BadVersion:
        return "unknown format version";
    case LoadFailure::BadMode:
        return "unknown device mode";
    case LoadFailure::TooLong:
        return "payload too long";
    case LoadFailure::BadChecksum:
        return "checksum mismatch";
    case LoadFailure::FaultSwitch:
        return "status dropped by fault switch";
    }
    // Reached when the word, which may come from a mapped file, matches no enumerator.
    return "unknown";
}

const char* loadPhaseText(LoadPhase phase) {
    switch (phase) {
    case LoadPhase::Idle:
        return "idle";
    case LoadPhase::Held:
        return "held";
    case LoadPhase::Receiving:
        return "receiving";
    case LoadPhase::Failed:
        return "failed";
    case LoadPhase::Done:
        return "done";
    case LoadPhase::Running:
        return "running";
    }
    return "unknown";
}

} // namespace kt::sim::obx
