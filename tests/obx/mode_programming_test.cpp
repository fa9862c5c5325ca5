// Mode programming: a whole obxSetMode checked access by access against the
// sequence the register tables give, the clock generator's bands, the stereo
// timing arithmetic and the serial frame.
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"
#include "obx_test_support.h"

#include "platform/sim/admin/admin_device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace kt::obx;
using kt::test::Access;
using kt::test::DeviceHome;
using kt::test::R;
using kt::test::W;

// Runs `body` on a freshly mapped window of the home's device.
template <typename Body> void onWindow(Body&& body) {
    const uint32_t window = obxMapRegisters();
    // A fatal assertion returns only from this helper: the body is skipped and the test is marked
    // failed, but the calling test runs on. The unmap comes after the body, so accesses in the
    // body always meet a live window.
    ASSERT_NE(window, kMapFailed);
    body(window);
    obxUnmapRegisters(window);
}

// --- clock generator ---------------------------------------------------------------

struct ClockCase {
    int mode;
    // In kilohertz, so that the cases can sit just below a megahertz step; the test hands over
    // whole megahertz.
    uint32_t kilohertz;
    // The values expected in clock registers 0x11, 0x12 and 0x13 afterwards.
    uint32_t data11, data12, data13;
};

class ClockBands : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockBands, ChooseTheBandFromTheClockInWholeMegahertz) {
    DeviceHome home;
    const ClockCase c = GetParam();
    // The division drops the fraction: 70999 becomes 70 and 71000 becomes 71, which fall in
    // different bands.
    onWindow([&](uint32_t window) { obxProgramClock(window, c.mode, c.kilohertz / 1000); });
    const kt::sim::SharedDevice device = home.device();
    EXPECT_EQ(device.clock.registers[0x11], c.data11);
    EXPECT_EQ(device.clock.registers[0x12], c.data12);
    EXPECT_EQ(device.clock.registers[0x13], c.data13);
}

// Mode 2 runs on twice the clock, so its edges lie at half the megahertz. In mode 1, 71 is above
// 70 and takes the first band, 36 is the lowest of the second, and 35 falls into the third. In
// mode 2, 18 doubles to 36 (second band) and 17 to 34 (third). The last column is 0x06 where the
// clock times the band's factor 1, 2 or 4 exceeds 128: 2 * 70 = 140 gives 0x06, 2 * 36 = 72 gives
// 0x05.
INSTANTIATE_TEST_SUITE_P(
    Edges, ClockBands,
    ::testing::Values(ClockCase{1, 108000, 3, 0, 0x05}, ClockCase{2, 108000, 7, 0, 0x06},
                      ClockCase{1, 70999, 7, 2, 0x06}, ClockCase{1, 71000, 3, 0, 0x05},
                      ClockCase{1, 36999, 7, 2, 0x05}, ClockCase{1, 35999, 15, 4, 0x06},
                      ClockCase{2, 18000, 15, 2, 0x05}, ClockCase{2, 17999, 31, 4, 0x06}));

// The 26 clock-generator writes for a mode and band, as the table lists them.
std::vector<Access> clockWrites(int mode, uint32_t d11, uint32_t d12, uint32_t d13) {
    const bool stereo = mode == 2;
    // The order counts, and so do the repeats: 0x02 at the start and 0x10 around the band values
    // are each written twice. Only the mode and the three band values vary.
    const uint32_t writes[26][2] = {{0x02, 0x30},
                                    {0x02, 0x30},
                                    {0x03, 0x31},
                                    {0x04, 0x32},
                                    {0x05, 0x33},
                                    {0x06, stereo ? 0x10u : 0u},
                                    {0x07, stereo ? 0x11u : 0u},
                                    {0x08, stereo ? 0x01u : 0u},
                                    {0x09, 0x00},
                                    {0x0D, 0x04},
                                    {0x0E, 0x07},
                                    {0xFA, 0x01},
                                    {0x10, 0x01},
                                    {0x11, d11},
                                    {0x12, d12},
                                    {0x13, d13},
                                    {0x10, 0x01},
                                    {0x0A, 0xD0},
                                    {0x0B, 0x01},
                                    {0xF0, 0xFF},
                                    {0xF1, 0xFF},
                                    {0xF2, 0x0F},
                                    {0x100, 0x0D},
                                    {0x101, 0x00},
                                    {0x102, 0x00},
                                    {0x103, 0x00}};
    std::vector<Access> expected;
    // Each entry takes three port writes, 78 in all. The index is split into bytes, so 0x103 goes
    // out as low 0x03, high 0x01, then the data; the high byte is written even when it is 0.
    for (const auto& write : writes) {
        expected.push_back(W(OBX_REG_CLOCK_INDEX_LOW, write[0] & 0xFF));
        expected.push_back(W(OBX_REG_CLOCK_INDEX_HIGH, write[0] >> 8));
        expected.push_back(W(OBX_REG_CLOCK_DATA, write[1]));
    }
    return expected;
}

TEST(ClockGenerator, SetsTheSetupBitKeepingTheRestThenWritesTheTableInOrder) {
    DeviceHome home;
    // Other bits are set beforehand to show that they survive: 0xA102 with 0x800 added is 0xA902.
    home.writeRegister(OBX_REG_CONTROL, 0x0000A102);
    home.clearTrace();
    onWindow([](uint32_t window) { obxProgramClock(window, 1, 108); });
    std::vector<Access> expected = {R(OBX_REG_CONTROL, 0xA102), W(OBX_REG_CONTROL, 0xA902)};
    const std::vector<Access> table = clockWrites(1, 3, 0, 0x05);
    expected.insert(expected.end(), table.begin(), table.end());
    EXPECT_EQ(home.accesses(), expected);
    EXPECT_TRUE(home.sleeps().empty()); // no delay between the writes
}

// --- stereo timing -------------------------------------------------------------------

struct PhaseCase {
    // Total lines per frame and frames per second go in; `phase` is the expected line, as unsigned
    // 32 bits.
    uint32_t vTotal, vRefresh, phase;
};

class ShutterPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(ShutterPhase, IsTheLine041MillisecondsBeforeTheLastLine) {
    // For 1066 lines at 60 Hz the last line is 1065 and the lead is 1065 * 60 * 0.00041 = 26.2
    // lines; 1038.8 loses its fraction and gives 1038. For 101 lines at 3000 Hz the lead is 123
    // lines, so 100 - 123 = -23.
    EXPECT_EQ(obxShutterPhaseFor(GetParam().vTotal, GetParam().vRefresh), GetParam().phase);
}

INSTANTIATE_TEST_SUITE_P(Examples, ShutterPhase,
                         ::testing::Values(PhaseCase{1066, 60, 1038}, PhaseCase{806, 60, 785},
                                           PhaseCase{1, 60, 0}, PhaseCase{1066, 0, 1065},
                                           // 0 lines wrap to 2^32 - 1, then the lead is taken
                                           PhaseCase{0, 0, 0xFFFFFFFF},
                                           // more than the frame: negative, low 32 bits kept
                                           PhaseCase{101, 3000, uint32_t(int32_t(-23))}));

// The values are matched to fields by position: horizontal total, display, sync start, sync width
// and polarity, the same five vertically, then the pixel clock in kilohertz and the refresh rate.
// A change in the order of the struct's fields would shift them without an error wherever the
// types still fit.
ZantVideoTiming timing1280x1024() {
    return {1688, 1280, 1328, 112, 1, 1066, 1024, 1025, 3, 1, 108000, 60};
}

TEST(StereoTiming, WritesTheTimingRegistersThenThePhaseTheStrobeAndTheSerialWord) {
    DeviceHome home;
    home.clearTrace();
    const ZantVideoTiming timing = timing1280x1024();
    onWindow([&](uint32_t window) { EXPECT_EQ(obxSetTiming(window, &timing), 0); });
    const std::vector<Access> accesses = home.accesses();
    // Eight timing, phase and strobe writes, then the 30 writes of one serial frame, whose content
    // the serial and stereo mode tests check.
    ASSERT_EQ(accesses.size(), 8u + 30u);
    const std::vector<Access> registers(accesses.begin(), accesses.begin() + 8);
    // Each porch word holds the back porch above bit 8 and the front porch below. Horizontally
    // 1688 - 1328 - 112 = 248 and 1328 - 1280 = 48; vertically 1066 - 1025 - 3 = 38 and 1025 -
    // 1024 = 1. A polarity of 1 adds 0x8000 for horizontal and 0x4000 for vertical, both in the
    // horizontal sync word.
    EXPECT_EQ(registers, (std::vector<Access>{
                             W(OBX_REG_H_ACTIVE, 1280),
                             W(OBX_REG_H_SYNC, 112 | 0x8000 | 0x4000),
                             W(OBX_REG_H_PORCHES, (248u << 8) | 48),
                             W(OBX_REG_V_ACTIVE, 1024),
                             W(OBX_REG_V_SYNC, 3 | 0x0B00),
                             W(OBX_REG_V_PORCHES, (38u << 8) | 1),
                             W(OBX_REG_SHUTTER_PHASE, 1038),
                             W(OBX_REG_STROBE, 0),
                         }));
}

TEST(StereoTiming, ABackPorchWithBit16SetAlsoSetsBit7) {
    DeviceHome home;
    for (const uint32_t backPorch : {255u, 256u}) {
        ZantVideoTiming timing = timing1280x1024();
        // Building the total from the wanted back porch leaves the front porch at 48, so only the
        // upper part of the word changes.
        timing.hTotal = timing.hSyncStart + timing.hSyncWidth + backPorch;
        onWindow([&](uint32_t window) { obxSetTiming(window, &timing); });
        // 255 << 8 is 0xFF00 and leaves bit 16 clear. 256 << 8 is 0x10000, so bit 7 joins the
        // front porch's 0x30 and the word becomes 0x100B0.
        const uint32_t expected = (backPorch << 8) | 48 | (backPorch == 256 ? 0x80 : 0);
        EXPECT_EQ(home.device().registers.hPorches, expected) << backPorch;
    }
}

TEST(StereoTiming, TheDeviceDescriptionReadsAFoldedPorchWordAsTheTimingWas) {
    DeviceHome home;
    for (const uint32_t backPorch : {255u, 256u, 400u}) {
        ZantVideoTiming timing = timing1280x1024();
        timing.hTotal = timing.hSyncStart + timing.hSyncWidth + backPorch;
        onWindow([&](uint32_t window) { obxSetTiming(window, &timing); });
        std::string text;
        ASSERT_TRUE(kt::sim::admin::describeDeviceJson(text).ok());
        const auto horizontal = nlohmann::json::parse(text)["horizontal"];
        // With a back porch of 256 or 400 the low byte holds 0x30 | 0x80 = 176; the description
        // has to take the extra bit off again to show 48.
        EXPECT_EQ(horizontal["frontPorch"], 48) << backPorch;
        EXPECT_EQ(horizontal["backPorch"], backPorch);
        EXPECT_EQ(horizontal["total"], timing.hTotal) << backPorch;
    }
}

TEST(StereoTiming, OnlyAPolarityOf1SetsItsBit) {
    DeviceHome home;
    ZantVideoTiming timing = timing1280x1024();
    // Neither 2 nor 0 counts as polarity 1, so both flag bits stay clear and the sync width of 112
    // stands alone.
    timing.hPolarity = 2;
    timing.vPolarity = 0;
    onWindow([&](uint32_t window) { obxSetTiming(window, &timing); });
    EXPECT_EQ(home.device().registers.hSync, 112u);
}

TEST(SerialWrite, ClocksTheFourteenBitFrameAndLatchesIt) {
    DeviceHome home;
    home.clearTrace();
    onWindow([](uint32_t window) { obxSerialWrite(window, 2, 0x130); });
    // Each of the first 28 values is half a clock: bit 2 carries the data, bit 0 the clock, low
    // then high. The fourteen bits read 00010 100110000, highest first: five for the address 2 and
    // nine for the word 0x130. The closing 2 and 0 raise and drop the latch line.
    const uint32_t port[] = {0, 1, 0, 1, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 0,
                             1, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 2, 0};
    std::vector<Access> expected;
    for (uint32_t value : port)
        expected.push_back(W(OBX_REG_SERIAL, value));
    EXPECT_EQ(home.accesses(), expected);
    const kt::sim::SharedDevice device = home.device();
    EXPECT_EQ(device.serial.lastFrameBits, 14u);
    EXPECT_EQ(device.serial.words[2], 0x130u);
}

// --- obxSetMode ----------------------------------------------------------------------

ZantVideoTiming currentTiming() {
    // Starts from zeros, and the result of the query is not looked at, so a caller that needs a
    // real timing must check a field, as the stereo test does with the pixel clock.
    ZantVideoTiming timing{};
    ZantContext context = zantInit();
    EXPECT_NE(context, nullptr);
    zantGetCurrentVideoTiming(context, &timing);
    zantTakedown(context);
    return timing;
}

TEST(SetMode, StereoMakesExactlyTheSequenceOfTheTables) {
    DeviceHome home;
    // Two payload units keep the trace short, since every byte after the header costs 24 accesses.
    const std::string file = DeviceHome::configuration(2, 2);
    home.installConfiguration(2, file);
    const ZantVideoTiming timing = currentTiming();
    // Without a real clock the expected values below would be worked out from zeros and prove
    // little.
    ASSERT_GT(timing.pixelClock, 0u);
    // Bit 0 is set beforehand so that the later 0x801 shows the control register being updated and
    // not overwritten.
    home.writeRegister(OBX_REG_CONTROL, 0x1);
    home.clearTrace();
    ASSERT_EQ(obxSetMode(OBX_MODE_STEREO), OBX_ERROR_NO_ERROR);

    std::vector<Access> expected = {W(OBX_REG_RESET, 0x2000), W(OBX_REG_RESET, 0)};
    expected.push_back(W(OBX_REG_CONFIG_PORT, 0x1FF));
    expected.push_back(W(OBX_REG_CONFIG_PORT, 0));
    expected.push_back(W(OBX_REG_CONFIG_PORT, 0x1FF));
    // The first 100 bytes are the header and are not sent. Each later byte takes eight clocks of
    // two writes and a read; 0x400 joins the status 0x200 only on the very last read.
    for (size_t i = 100; i < file.size(); ++i)
        for (int clock = 0; clock < 8; ++clock) {
            const uint32_t byte = uint8_t(file[i]);
            expected.push_back(W(OBX_REG_CONFIG_PORT, byte | 0x100));
            expected.push_back(W(OBX_REG_CONFIG_PORT, byte | 0x1100));
            expected.push_back(
                R(OBX_REG_CONFIG_PORT, i + 1 == file.size() && clock == 7 ? 0x600 : 0x200));
        }
    // The data lines are 0 here and nothing is read back. The write after the loop leaves the
    // clock low.
    for (int clock = 0; clock < 40; ++clock) {
        expected.push_back(W(OBX_REG_CONFIG_PORT, 0x100));
        expected.push_back(W(OBX_REG_CONFIG_PORT, 0x1100));
    }
    expected.push_back(W(OBX_REG_CONFIG_PORT, 0x100));
    expected.push_back(R(OBX_REG_CONTROL, 0x1));
    expected.push_back(W(OBX_REG_CONTROL, 0x801));
    // The division comes before the doubling, so 108999 kHz gives 216 and not 217.
    const uint32_t doubled = 2 * (timing.pixelClock / 1000);
    // For a 108000 kHz pixel clock `doubled` is 216, so k = 1, the first band value is 7, the
    // second 0, and 216 > 128 picks 0x06, as in the band cases above. At 18000 kHz `doubled` is
    // 36, which gives k = 2 and the values 15, 2 and 0x05.
    const uint32_t k = doubled > 70 ? 1 : doubled >= 36 ? 2 : 4;
    const uint32_t d12 = k == 1 ? 0 : k == 2 ? 2 : 4;
    const std::vector<Access> clock =
        clockWrites(2, 8 * k - 1, d12, k * doubled > 128 ? 0x06 : 0x05);
    expected.insert(expected.end(), clock.begin(), clock.end());
    // The back porch is what remains of the total after the sync's start and width. If the shifted
    // value reaches bit 16, bit 7 is set as well when the word is written.
    const uint32_t hPorches = ((timing.hTotal - timing.hSyncWidth - timing.hSyncStart) << 8) |
                              (timing.hSyncStart - timing.hDisplay);
    expected.push_back(W(OBX_REG_H_ACTIVE, timing.hDisplay));
    expected.push_back(W(OBX_REG_H_SYNC, timing.hSyncWidth | (timing.hPolarity == 1 ? 0x8000 : 0) |
                                             (timing.vPolarity == 1 ? 0x4000 : 0)));
    expected.push_back(W(OBX_REG_H_PORCHES, hPorches | ((hPorches & 0x10000) ? 0x80 : 0)));
    expected.push_back(W(OBX_REG_V_ACTIVE, timing.vDisplay));
    expected.push_back(W(OBX_REG_V_SYNC, timing.vSyncWidth | 0x0B00));
    expected.push_back(
        W(OBX_REG_V_PORCHES, ((timing.vTotal - timing.vSyncWidth - timing.vSyncStart) << 8) |
                                 (timing.vSyncStart - timing.vDisplay)));
    expected.push_back(
        W(OBX_REG_SHUTTER_PHASE, obxShutterPhaseFor(timing.vTotal, timing.vRefresh)));
    expected.push_back(W(OBX_REG_STROBE, 0));
    // The same frame as in the serial test: word 0x130 to address 2.
    for (uint32_t value :
         {0, 1, 0, 1, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 0, 1, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 2, 0})
        expected.push_back(W(OBX_REG_SERIAL, value));

    const std::vector<Access> accesses = home.accesses();
    ASSERT_EQ(accesses.size(), expected.size());
    // Stops at the first difference and names its index; one extra or lost access would otherwise
    // make every later one differ too.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(accesses[i], expected[i]) << "access " << i;
    // The two tens belong to the reset, the 1000 to the settle after the load. Stereo has no
    // strobe pulse and so no further delays.
    EXPECT_EQ(home.sleeps(), (std::vector<uint32_t>{10, 10, 1000}));
}

TEST(SetMode, GigapixelEndsWithTheStrobePulse) {
    DeviceHome home;
    home.installConfiguration(1, DeviceHome::configuration(1, 4)); // a short trace
    home.clearTrace();
    ASSERT_EQ(obxSetMode(OBX_MODE_GIGAPIXEL), OBX_ERROR_NO_ERROR);
    const std::vector<Access> accesses = home.accesses();
    // The two lines below index from the end, which needs at least two entries.
    ASSERT_GE(accesses.size(), 2u);
    EXPECT_EQ(accesses[accesses.size() - 2], W(OBX_REG_STROBE, 1));
    EXPECT_EQ(accesses.back(), W(OBX_REG_STROBE, 0));
    // The two ones at the end belong to the strobe pulse; the rest is the same as for stereo.
    EXPECT_EQ(home.sleeps(), (std::vector<uint32_t>{10, 10, 1000, 1, 1}));
    EXPECT_EQ(home.device().counters.strobes, 1u);
}

TEST(SetMode, DisableResetsAndStrobesWithoutLoading) {
    DeviceHome home;
    home.clearTrace();
    ASSERT_EQ(obxSetMode(OBX_MODE_DISABLE), OBX_ERROR_NO_ERROR);
    // The whole trace is compared, so any access to the configuration port, the clock or the
    // timing registers would fail the test.
    EXPECT_EQ(home.accesses(), (std::vector<Access>{W(OBX_REG_RESET, 0x2000), W(OBX_REG_RESET, 0),
                                                    W(OBX_REG_STROBE, 1), W(OBX_REG_STROBE, 0)}));
    EXPECT_EQ(home.sleeps(), (std::vector<uint32_t>{10, 10, 1, 1}));
}

class InvalidMode : public ::testing::TestWithParam<int> {};

TEST_P(InvalidMode, ResetsTheDeviceUnmapsAndRefusesTheMode) {
    DeviceHome home;
    home.clearTrace();
    // The mode is judged only after the reset, so even a refused call has reset the device.
    EXPECT_EQ(obxSetMode(GetParam()), OBX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(home.accesses(),
              (std::vector<Access>{W(OBX_REG_RESET, 0x2000), W(OBX_REG_RESET, 0)}));
    int unmaps = 0;
    for (const kt::test::TraceRecord& line : home.driverLines())
        unmaps += line.controlCode == OBX_IOCTL_UNMAP_REGISTERS ? 1 : 0;
    // The error path must release the window too, and exactly once.
    EXPECT_EQ(unmaps, 1);
}

// 3 is the first number after the stereo mode; the others are a negative number and the largest
// int.
INSTANTIATE_TEST_SUITE_P(OutOfRange, InvalidMode, ::testing::Values(3, -1, 0x7FFFFFFF));

TEST(SetMode, WithoutABoardNothingIsWrittenAndTheWindowIsUnmapped) {
    DeviceHome home("no-board");
    kt::sim::Machine machine = home.machine();
    // Gives the machine a video processor although it has no graphics board, so the driver is
    // there and the missing board is what fails.
    machine.videoProcessor = kt::sim::VideoProcessorDescription{};
    home.setMachine(machine);
    home.clearTrace();
    EXPECT_EQ(obxSetMode(OBX_MODE_DISABLE), OBX_ERROR_DEVICE_NOT_PRESENT);
    // Not even the reset is written, so the board is looked for before the device is touched, yet
    // after the window was mapped.
    EXPECT_TRUE(home.accesses().empty());
    int unmaps = 0;
    for (const kt::test::TraceRecord& line : home.driverLines())
        unmaps += line.controlCode == OBX_IOCTL_UNMAP_REGISTERS ? 1 : 0;
    EXPECT_EQ(unmaps, 1);
}

TEST(SetMode, AFailedLoadLeavesClockTimingAndStrobeUntouched) {
    DeviceHome home;
    // The number counts the bytes taken before the drop, so 0 fails the load at its first data
    // byte.
    home.setFault("obx=status-drop:0");
    EXPECT_EQ(obxSetMode(OBX_MODE_STEREO), OBX_ERROR_PROGRAMMING_DEVICE);
    const kt::sim::SharedDevice device = home.device();
    EXPECT_EQ(device.clock.writes, 0u);
    EXPECT_EQ(device.registers.hActive, 0u);
    EXPECT_EQ(device.counters.strobes, 0u);
    // The reset comes before the load and is not undone by its failure.
    EXPECT_EQ(device.counters.resets, 1u);
}

TEST(SetMode, AnUnreadableTimingProgramsTheStereoModeWithAZeroTiming) {
    DeviceHome home;
    home.installConfiguration(2, DeviceHome::configuration(2, 2));
    ASSERT_EQ(obxSetMode(OBX_MODE_STEREO), OBX_ERROR_NO_ERROR);
    // Shows that the register held a real width first, so the zeros checked below must have been
    // written by the second call.
    ASSERT_EQ(home.device().registers.hActive, currentTiming().hDisplay);
    // The board does not answer for its timing: the mode is still set, its
    // timing registers from an all-zero timing.
    home.setFault("escape=0x6000060:0x8000003A:fail");
    EXPECT_EQ(obxSetMode(OBX_MODE_STEREO), OBX_ERROR_NO_ERROR);
    const kt::sim::DeviceRegisters registers = home.device().registers;
    EXPECT_EQ(registers.hActive, 0u);
    EXPECT_EQ(registers.hPorches, 0u);
    EXPECT_EQ(registers.vActive, 0u);
    // These bits are added to the sync width whatever it is, so they remain when the width is 0.
    EXPECT_EQ(registers.vSync, 0x0B00u);
    // Zero lines wrap, so this is 0xFFFFFFFF, as in the phase examples above.
    EXPECT_EQ(registers.shutterPhase, obxShutterPhaseFor(0, 0));
}

TEST(ShutterPhaseRegister, IsWrittenUnchangedAndReadBack) {
    DeviceHome home;
    // -1 is stored as all ones, and has to come back as an ordinary phase with no error.
    for (const int phase : {0, 785, -1, 0x7FFFFFFF}) {
        EXPECT_EQ(obxSetShutterPhase(phase), OBX_ERROR_NO_ERROR);
        int read = 0;
        EXPECT_EQ(obxGetShutterPhase(&read), OBX_ERROR_NO_ERROR);
        EXPECT_EQ(read, phase);
    }
}

} // namespace
