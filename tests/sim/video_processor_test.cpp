// The simulated video-processor device on its own: the configuration
// receiver, the pulse and serial registers, the clock generator, stray
// accesses and the PCI configuration space, driven through the model's read
// and write functions on a device state in memory.
#include "platform/sim/device/configuration_data.h"
#include "platform/sim/device/video_processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kt::sim {
namespace {

namespace cfg = configdata;

// The control line and the data clock are written to the configuration port above the data byte in
// bits 0-7; the status and done bits are read back from the same port. The reset bit belongs to
// the separate reset register.
constexpr uint32_t kControlLine = 0x100;
constexpr uint32_t kDataClock = 0x1000;
constexpr uint32_t kStatusBit = 0x200;
constexpr uint32_t kDoneBit = 0x400;
constexpr uint32_t kResetBit = 0x2000;

class DeviceModel : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it. Offsets without a
    // register fail here, so the stray-access test calls the model directly.
    void write(uint32_t offset, uint32_t value) {
        ASSERT_TRUE(obx::writeRegister(device(), offset, value)) << std::hex << offset;
    }
    // EXPECT and not ASSERT, because GoogleTest's fatal checks cannot be used in a function that
    // returns a value.
    uint32_t read(uint32_t offset) {
        bool known = false;
        const uint32_t value = obx::readRegister(device(), offset, known);
        EXPECT_TRUE(known) << std::hex << offset;
        return value;
    }
    uint32_t configStatus() { return read(obxreg::kConfigPort); }

    // The begin sequence: the control line high, low, high.
    void begin() {
        // 0x1FF is the control line with all eight data bits high. The data clock, 0x1000, stays
        // low in all three writes, so the sequence clocks no bit in.
        write(obxreg::kConfigPort, 0x1FF);
        write(obxreg::kConfigPort, 0);
        write(obxreg::kConfigPort, 0x1FF);
    }

    // One byte as the library sends it: eight clocks with the byte presented.
    void clockByte(uint8_t byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // The first write has the clock low and the second has it high, so each pass makes
            // exactly one rising edge. The control line must stay high in both, since dropping it
            // would hold the receiver and end the load.
            write(obxreg::kConfigPort, byte | kControlLine);
            write(obxreg::kConfigPort, byte | kControlLine | kDataClock);
        }
    }

    void trailingClocks(int count) {
        for (int i = 0; i < count; ++i) {
            write(obxreg::kConfigPort, kControlLine);
            write(obxreg::kConfigPort, kControlLine | kDataClock);
        }
    }

    // Clocks `frame` in and answers the index of the first byte after which
    // the status bit was clear, or -1 when it stayed set.
    long clockFrame(const std::string& frame) {
        // Status is looked at after each whole byte, so the answer is a zero-based byte index.
        // Clocking stops at the first drop and the rest of the frame is never sent.
        for (size_t i = 0; i < frame.size(); ++i) {
            clockByte(uint8_t(frame[i]));
            if ((configStatus() & kStatusBit) == 0)
                return long(i);
        }
        return -1;
    }

    SharedDevice& device() { return *device_; }

    // Loops over cases replace the device to start each one fresh. A reference taken through
    // device() before that dangles afterwards.
    std::unique_ptr<SharedDevice> device_ = std::make_unique<SharedDevice>();
};

// The frame of a configuration file: what follows its 100-byte header.
std::string frameOf(uint32_t mode, uint32_t payloadBytes, const char* name) {
    return cfg::makeConfigurationFile(mode, payloadBytes, name).substr(cfg::kFileHeaderBytes);
}

TEST_F(DeviceModel, AGoodFrameSetsDoneAndRunsAfterFortyTrailingClocks) {
    const std::string frame = frameOf(2, 300, "stereo-design");
    begin();
    EXPECT_EQ(configStatus(), kStatusBit);
    EXPECT_EQ(clockFrame(frame), -1);
    EXPECT_EQ(configStatus(), kStatusBit | kDoneBit);
    EXPECT_EQ(device().load.phase, LoadPhase::Done);
    EXPECT_EQ(device().load.bytesTaken, frame.size());

    // The done bit alone does not start the design: 39 clocks after the frame leave the phase at
    // Done, and the fortieth makes it Running.
    trailingClocks(39);
    EXPECT_EQ(device().load.phase, LoadPhase::Done);
    EXPECT_EQ(device().loaded.running, 0u);
    trailingClocks(1);
    EXPECT_EQ(device().load.phase, LoadPhase::Running);

    const LoadedConfiguration& loaded = device().loaded;
    EXPECT_EQ(loaded.valid, 1u);
    EXPECT_EQ(loaded.running, 1u);
    EXPECT_EQ(loaded.mode, 2u);
    EXPECT_EQ(loaded.payloadLength, 300u);
    // The length bounds the copy, so the name field needs no terminator of its own; c_str() then
    // ends the comparison at the first zero byte, which hides any padding.
    EXPECT_STREQ(std::string(loaded.designName, kDesignNameBytes).c_str(), "stereo-design");
}

TEST_F(DeviceModel, EmptyPayloadIsAWholeFrame) {
    begin();
    EXPECT_EQ(clockFrame(frameOf(1, 0, "empty")), -1);
    EXPECT_EQ(configStatus(), kStatusBit | kDoneBit);
    EXPECT_EQ(device().loaded.mode, 1u);
}

// A damaged frame drops the status bit at the first byte that shows the
// damage, and names the reason.
TEST_F(DeviceModel, DamagedFramesDropStatusAtTheFirstBadByte) {
    const std::string good = frameOf(2, 64, "x");
    // The checksum follows the 64 payload bytes directly. Its last byte, at checksumAt + 3, is the
    // earliest point at which damage outside the checked header fields can show.
    const size_t checksumAt = cfg::kFrameHeaderBytes + 64;
    // Each case overwrites the byte at index with value and expects status to drop at dropsAt. The
    // header fields are judged as their byte arrives, so there the two positions agree. Payload,
    // design name and checksum damage surfaces only once the whole checksum is in.
    struct Case {
        const char* what;
        size_t index;
        uint8_t value;
        long dropsAt;
        LoadFailure failure;
    } cases[] = {
        {"sync", 2, 'Z', 2, LoadFailure::BadSync},
        {"version", 4, 7, 4, LoadFailure::BadVersion},
        {"mode 0", 5, 0, 5, LoadFailure::BadMode},
        {"mode 3", 5, 3, 5, LoadFailure::BadMode},
        {"length over the limit", 11, 0x7F, 11, LoadFailure::TooLong},
        {"payload byte", cfg::kFrameHeaderBytes + 10, 0x5A, long(checksumAt + 3),
         LoadFailure::BadChecksum},
        {"design name", cfg::kNameOffset, 'Q', long(checksumAt + 3), LoadFailure::BadChecksum},
        {"checksum byte", checksumAt + 1, 0, long(checksumAt + 3), LoadFailure::BadChecksum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device_ = std::make_unique<SharedDevice>();
        std::string frame = good;
        // Writing a value that is already there would leave the frame good, so the lowest bit is
        // flipped instead. If the checksum byte to be zeroed is 0 already, it becomes 0 ^ 1 = 1.
        if (uint8_t(frame[c.index]) == c.value)
            frame[c.index] = char(c.value ^ 1);
        else
            frame[c.index] = char(c.value);
        begin();
        EXPECT_EQ(clockFrame(frame), c.dropsAt);
        EXPECT_EQ(device().load.phase, LoadPhase::Failed);
        EXPECT_EQ(device().load.failure, c.failure);
        EXPECT_EQ(configStatus() & kDoneBit, 0u);
        EXPECT_EQ(device().loaded.valid, 0u);
        // Once failed, further clocks are ignored until the next begin.
        const uint64_t taken = device().load.bytesTaken;
        clockByte(0);
        EXPECT_EQ(device().load.bytesTaken, taken);
    }
}

TEST_F(DeviceModel, StatusDropSwitchFailsAtTheChosenByte) {
    // The frame itself is good and longer than 100 bytes, so each chosen position is reached and
    // only the switch can cause the drop. Position 0 fails on the very first byte.
    for (uint32_t at : {0u, 1u, 27u, 99u}) {
        SCOPED_TRACE(at);
        device_ = std::make_unique<SharedDevice>();
        device().switches.statusDrops = 1;
        device().switches.statusDropByte = at;
        begin();
        EXPECT_EQ(clockFrame(frameOf(2, 100, "x")), long(at));
        EXPECT_EQ(device().load.failure, LoadFailure::FaultSwitch);
    }
}

// The switch hides the done bit only at the port: the receiver still reaches phase Done, and
// status stays set, so a caller polling the port sees neither success nor failure.
TEST_F(DeviceModel, DoneNeverSwitchTakesTheFrameButNeverSetsDone) {
    device().switches.doneNever = 1;
    begin();
    EXPECT_EQ(clockFrame(frameOf(1, 16, "x")), -1);
    EXPECT_EQ(configStatus(), kStatusBit);
    EXPECT_EQ(device().load.phase, LoadPhase::Done);
}

TEST_F(DeviceModel, OnlyRisingClockEdgesWithTheControlLineHighTakeBits) {
    begin();
    // The clock held high for several writes is one edge.
    write(obxreg::kConfigPort, kControlLine | 1);
    write(obxreg::kConfigPort, kControlLine | kDataClock | 1);
    write(obxreg::kConfigPort, kControlLine | kDataClock | 1);
    write(obxreg::kConfigPort, kControlLine | kDataClock | 1);
    EXPECT_EQ(device().load.bitCount, 1u);
    // The line dropped: the receiver is held and both bits clear.
    write(obxreg::kConfigPort, kDataClock);
    write(obxreg::kConfigPort, 0);
    // The clock was low in the write before, so this is a true rising edge; it is ignored because
    // the control line is low.
    write(obxreg::kConfigPort, kDataClock);
    EXPECT_EQ(device().load.phase, LoadPhase::Held);
    EXPECT_EQ(configStatus(), 0u);
}

TEST_F(DeviceModel, ANewBeginRestartsTheReceiver) {
    begin();
    clockByte('K');
    clockByte('B');
    // The control line is still high from the last clock, so the next begin() drops and raises it
    // once and adds one load. The two bytes already taken must not count towards the new frame,
    // which is then accepted whole.
    const uint32_t loads = device().load.loads;
    begin();
    EXPECT_EQ(device().load.loads, loads + 1);
    EXPECT_EQ(device().load.bytesTaken, 0u);
    EXPECT_EQ(clockFrame(frameOf(2, 8, "again")), -1);
    EXPECT_EQ(configStatus(), kStatusBit | kDoneBit);
}

TEST_F(DeviceModel, ResetPulseStopsTheRunningDesignAndKeepsItsRecord) {
    begin();
    ASSERT_EQ(clockFrame(frameOf(2, 4, "r")), -1);
    trailingClocks(40);
    ASSERT_EQ(device().loaded.running, 1u);
    write(obxreg::kReset, kResetBit);
    write(obxreg::kReset, kResetBit | 1); // still high: no second pulse
    // Two writes with the bit high and one with it low make a single pulse, so resets is 1. The
    // design stops, but its record stays valid, and the receiver goes back to Idle.
    write(obxreg::kReset, 0);
    EXPECT_EQ(device().counters.resets, 1u);
    EXPECT_EQ(device().loaded.running, 0u);
    EXPECT_EQ(device().loaded.valid, 1u);
    EXPECT_EQ(device().load.phase, LoadPhase::Idle);
    EXPECT_EQ(read(obxreg::kReset), 0u);
}

TEST_F(DeviceModel, StrobeCountsRisingEdgesOfBitZero) {
    // Bit 0 rises at the first 1, stays high for the second, falls at 0, rises at 3, falls at 2
    // and rises at the last 1: three edges from six writes.
    for (uint32_t value : {1u, 1u, 0u, 3u, 2u, 1u})
        write(obxreg::kStrobe, value);
    EXPECT_EQ(device().counters.strobes, 3u);
}

// The serial port shifts one bit per rising clock, most significant first,
// and a latch stores the frame's 9-bit value under its 2-bit address.
TEST_F(DeviceModel, SerialFrameLatchesValueUnderItsAddress) {
    // Address 2 sits above the nine value bits: 0x400 | 0x155 = 0x555. The loop sends 14 bits, so
    // the top three are zeros in front of the address.
    const uint32_t frame = (2u << 9) | 0x155;
    for (int bit = 13; bit >= 0; --bit) {
        // Data travels on bit 2 and the clock on bit 0. The data is put out with the clock low and
        // held while the clock rises.
        const uint32_t data = ((frame >> bit) & 1) << 2;
        write(obxreg::kSerial, data);
        write(obxreg::kSerial, data | 1);
    }
    // Clock and latch go low first, then bit 1 alone rises, so the latch adds no fifteenth bit.
    // Latching also sets the bit count back to 0 for the next frame.
    write(obxreg::kSerial, 0);
    write(obxreg::kSerial, 2);
    const SerialPort& serial = device().serial;
    EXPECT_EQ(serial.lastFrame, frame);
    EXPECT_EQ(serial.lastFrameBits, 14u);
    EXPECT_EQ(serial.words[2], 0x155u);
    EXPECT_EQ(serial.words[0], 0u);
    EXPECT_EQ(serial.frames, 1u);
    EXPECT_EQ(serial.bits, 0u);
}

TEST_F(DeviceModel, ClockGeneratorWritesTheIndexedRegister) {
    // The index is split over two registers and must be complete before the data write, which is
    // what stores the byte. Index 0x1FF goes out as low 0xFF and high 1.
    const auto put = [&](uint32_t index, uint32_t data) {
        write(obxreg::kClockIndexLow, index & 0xFF);
        write(obxreg::kClockIndexHigh, index >> 8);
        write(obxreg::kClockData, data);
    };
    put(0x000, 0x1AB); // only the low byte is kept
    put(0x1FF, 0x42);
    put(0x200, 0x99); // beyond the register file
    EXPECT_EQ(device().clock.registers[0x000], 0xAB);
    EXPECT_EQ(device().clock.registers[0x1FF], 0x42);
    // The write to 0x200 counts in both numbers: writes includes the dropped ones.
    EXPECT_EQ(device().clock.writes, 3u);
    EXPECT_EQ(device().clock.droppedWrites, 1u);
}

TEST_F(DeviceModel, PlainRegistersKeepWhatWasWritten) {
    const uint32_t offsets[] = {
        obxreg::kControl,       obxreg::kHActive,       obxreg::kHSync,    obxreg::kHPorches,
        obxreg::kVActive,       obxreg::kVSync,         obxreg::kVPorches, obxreg::kShutterPhase,
        obxreg::kClockIndexLow, obxreg::kClockIndexHigh};
    // Each register gets its own value, with all four bytes changed at every step: 0x11213141,
    // then 0x12223242 and so on. Everything is written before anything is read, so two offsets
    // sharing storage would show up.
    uint32_t value = 0x10203040;
    for (uint32_t offset : offsets)
        write(offset, value += 0x01010101);
    value = 0x10203040;
    for (uint32_t offset : offsets)
        EXPECT_EQ(read(offset), value += 0x01010101) << std::hex << offset;
}

TEST_F(DeviceModel, StrayAccessesAreCountedAndAnswerAsTheBusDoes) {
    // An aligned offset inside the window reads as 0 when no register is there; an unaligned one,
    // or one at or past the window's end, reads as all ones.
    struct Case {
        uint32_t offset;
        uint32_t reads;
    } cases[] = {
        {0x00004, 0},          // inside the window, no register there
        {0x80004, 0},          //
        {0x0003A, 0xFFFFFFFF}, // not aligned
        {obxreg::kWindowBytes, 0xFFFFFFFF},
        {0xFFFFFFFC, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Starts as true so that the check below proves the read cleared it.
        bool known = true;
        EXPECT_EQ(obx::readRegister(device(), c.offset, known), c.reads);
        EXPECT_FALSE(known);
        // Sampled after the read, so the one added below is the write's alone.
        const uint32_t strays = device().counters.strayAccesses;
        EXPECT_FALSE(obx::writeRegister(device(), c.offset, 1));
        EXPECT_EQ(device().counters.strayAccesses, strays + 1);
        EXPECT_EQ(device().counters.lastStrayOffset, c.offset);
    }
}

TEST_F(DeviceModel, ReadsChangeNothing) {
    begin();
    clockByte('K');
    const auto before = std::make_unique<SharedDevice>();
    // A bytewise copy takes the padding along, which memcmp() compares too; a plain assignment
    // need not preserve it.
    std::memcpy(static_cast<void*>(before.get()), device_.get(), sizeof(SharedDevice));
    // Offset 0x4 has no register, so even a stray read must leave the counters as they are; only
    // stray writes are recorded.
    for (uint32_t offset : {obxreg::kConfigPort, obxreg::kReset, obxreg::kSerial,
                            obxreg::kClockData, obxreg::kStrobe, obxreg::kControl, 0x4u})
        for (int i = 0; i < 3; ++i) {
            bool known = false;
            (void)obx::readRegister(device(), offset, known);
        }
    EXPECT_EQ(std::memcmp(before.get(), device_.get(), sizeof(SharedDevice)), 0);
}

TEST_F(DeviceModel, PowerOnClearsTheDeviceButKeepsSwitchesAndClock) {
    // The fault switch and the virtual clock are set from outside the device and must outlive a
    // power cycle. The frame below still loads, since this switch withholds only the done bit.
    device().switches.doneNever = 1;
    device().virtualClock.milliseconds = 1000;
    begin();
    ASSERT_EQ(clockFrame(frameOf(2, 4, "p")), -1);
    write(obxreg::kControl, 0xFFFF);
    obx::powerOn(device());
    EXPECT_EQ(device().registers.control, 0u);
    EXPECT_EQ(device().load.phase, LoadPhase::Idle);
    EXPECT_EQ(device().loaded.valid, 0u);
    EXPECT_EQ(device().counters.accesses, 0u);
    EXPECT_EQ(device().switches.doneNever, 1u);
    EXPECT_EQ(device().virtualClock.milliseconds, 1000u);
}

TEST(DeviceModelPci, ConfigurationSpaceAnswersByBusAndDevice) {
    const VideoProcessorDescription where; // bus 2, device 4, buses 0-3
    struct Case {
        uint32_t bus, device, functionAndOffset;
        // Whether the access succeeds, which is not whether a device answers: an absent device or
        // function in a valid place succeeds with kNoDevice. Only an impossible address is
        // refused: a bus above 3, device 32, function 8 (0x800, as the function starts at bit 8)
        // or an unaligned offset.
        bool ok;
        uint32_t word;
    } cases[] = {
        {2, 4, 0x000, true, obx::kIdentification},
        {2, 4, 0x02C, true, obx::kIdentification},
        {2, 4, 0x008, true, 0x04800001},
        {2, 4, 0x03C, true, 0},
        {2, 4, 0x100, true, obx::kNoDevice}, // function 1 is not there
        {2, 3, 0x000, true, obx::kNoDevice},
        {0, 4, 0x000, true, obx::kNoDevice},
        {2, 31, 0x000, true, obx::kNoDevice},
        {2, 32, 0x000, false, 0},
        {2, 4, 0x800, false, 0}, // function 8
        {2, 4, 0x002, false, 0}, // unaligned
        {4, 0, 0x000, false, 0}, // no such bus
        {0xFFFFFFFF, 0, 0x000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bus << ":" << c.device << ":" << std::hex << c.functionAndOffset);
        uint32_t word = 0;
        EXPECT_EQ(obx::readPciConfig(where, c.bus, c.device, c.functionAndOffset, word), c.ok);
        // The word is compared only for accepted reads; for a refused one the test asks nothing of
        // it.
        if (c.ok) {
            EXPECT_EQ(word, c.word);
        }
    }
}

} // namespace
} // namespace kt::sim
