// The kernel-driver interface: the presence scan over the PCI configuration
// space, map and unmap on handles of their own, and a driver that is missing
// or refuses a request.
#include "kt/obx/device_interface.h"
#include "obx_test_support.h"

#include <gtest/gtest.h>

namespace {

using kt::test::DeviceHome;
using kt::test::TraceRecord;

// Copies the bytes instead of casting the pointer, so alignment does not matter. The caller must
// know that the buffer reaches past the word: index 2 reads bytes 8 to 11.
uint32_t wordOf(const std::vector<uint8_t>& bytes, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + 4 * index, 4);
    return word;
}

// Reads the machine, replaces only its video processor and writes it back, so the rest of the
// home's description stays. The `buses` list holds the bus numbers that exist; a read on another
// bus fails.
void placeDevice(DeviceHome& home, uint32_t bus, uint32_t device, std::vector<uint32_t> buses) {
    kt::sim::Machine machine = home.machine();
    machine.videoProcessor = kt::sim::VideoProcessorDescription{bus, device, std::move(buses)};
    home.setMachine(machine);
}

// Keeps the order of the trace, so the tests can take index 0 as the first slot asked and `back()`
// as the last.
std::vector<TraceRecord> configReads(const DeviceHome& home) {
    std::vector<TraceRecord> reads;
    for (TraceRecord& line : home.driverLines())
        if (line.op == "control" && line.controlCode == kt::obx::OBX_IOCTL_READ_CONFIG)
            reads.push_back(std::move(line));
    return reads;
}

// Starts at -1, so an answer that was never written matches neither 0 nor 1. Each use also
// requires the no-error result, even where no device is found.
int present() {
    int found = -1;
    EXPECT_EQ(obxIsObxPresent(&found), OBX_ERROR_NO_ERROR);
    return found;
}

struct Location {
    uint32_t bus;
    uint32_t device;
    bool found;
};

class PresenceScan : public ::testing::TestWithParam<Location> {};

TEST_P(PresenceScan, FindsTheDeviceOnlyInsideBuses0To15AndDevices0To30) {
    DeviceHome home;
    std::vector<uint32_t> buses;
    for (uint32_t bus = 0; bus <= 16; ++bus)
        buses.push_back(bus);
    // Bus 16 exists on this machine as well, so the miss at {16, 0} comes from the scan's limit
    // and not from a failing read.
    placeDevice(home, GetParam().bus, GetParam().device, buses);
    EXPECT_EQ(present(), GetParam().found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, PresenceScan,
                         ::testing::Values(Location{0, 0, true}, Location{2, 4, true},
                                           Location{15, 30, true}, Location{3, 31, false},
                                           Location{16, 0, false}));

TEST(PresenceScan, StopsAtTheFirstMatchAndClosesItsHandle) {
    DeviceHome home;
    // Buses 2 and 3 exist too; a scan that went on after the match would leave more reads than the
    // 34 counted below.
    placeDevice(home, 1, 2, {0, 1, 2, 3});
    home.clearTrace();
    EXPECT_EQ(present(), 1);
    const std::vector<TraceRecord> reads = configReads(home);
    ASSERT_EQ(reads.size(), 31u + 3u); // all of bus 0, then bus 1 devices 0 to 2
    EXPECT_EQ(wordOf(reads.back().in, 0), 1u);
    EXPECT_EQ(wordOf(reads.back().in, 1), 2u);
    EXPECT_EQ(wordOf(reads.back().in, 2), 0u); // function 0, offset 0
    EXPECT_EQ(wordOf(reads.back().out, 0), 0x02101172u);
    const std::vector<TraceRecord> lines = home.driverLines();
    EXPECT_EQ(lines.front().op, "open");
    EXPECT_EQ(lines.back().op, "close");
}

TEST(PresenceScan, AFailingReadSkipsTheRestOfItsBus) {
    DeviceHome home;
    placeDevice(home, 1, 0, {1}); // bus 0 does not exist
    home.clearTrace();
    EXPECT_EQ(present(), 1);
    const std::vector<TraceRecord> reads = configReads(home);
    // One failed read for bus 0, device 0, then the match on bus 1. Asking the other 30 devices of
    // bus 0 would give 32 reads.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_FALSE(reads[0].ok);
    EXPECT_EQ(wordOf(reads[0].in, 0), 0u);
    EXPECT_EQ(wordOf(reads[0].in, 1), 0u);
    EXPECT_TRUE(reads[1].ok);
    EXPECT_EQ(wordOf(reads[1].in, 0), 1u);
    EXPECT_EQ(wordOf(reads[1].in, 1), 0u);
}

TEST(PresenceScan, AsksEveryBusUpTo15WhenNothingAnswers) {
    DeviceHome home;
    // Bus 20 exists and holds the device, but lies beyond the last bus scanned.
    placeDevice(home, 20, 0, {0, 20});
    home.clearTrace();
    EXPECT_EQ(present(), 0);
    // Bus 0 answers all 31 device numbers; buses 1 to 15 fail at device 0.
    EXPECT_EQ(configReads(home).size(), 31u + 15u);
}

TEST(DriverMissing, PresenceIsZeroWithNoErrorAndEveryOperationFindsNoDevice) {
    DeviceHome home;
    home.setFault("obx=absent");
    EXPECT_EQ(present(), 0);
    // A value no call would produce here: it must survive, since a failed get leaves the caller's
    // variable alone.
    int phase = 1234;
    EXPECT_EQ(obxGetShutterPhase(&phase), OBX_ERROR_DEVICE_NOT_PRESENT);
    EXPECT_EQ(phase, 1234);
    EXPECT_EQ(obxSetShutterPhase(5), OBX_ERROR_DEVICE_NOT_PRESENT);
    EXPECT_EQ(obxSetMode(OBX_MODE_STEREO), OBX_ERROR_DEVICE_NOT_PRESENT);
    EXPECT_TRUE(home.accesses().empty());
}

TEST(DriverMissing, AMachineWithoutTheDeviceHasNoDriver) {
    // No fault is set here; the machine's description alone leaves the driver out.
    DeviceHome home("radeon-9800pro");
    EXPECT_EQ(present(), 0);
    EXPECT_EQ(obxSetShutterPhase(5), OBX_ERROR_DEVICE_NOT_PRESENT);
}

TEST(Mapping, AFailingMapTouchesNoRegisterAndSendsNoUnmap) {
    DeviceHome home;
    home.setFault("obx=map-fail");
    home.clearTrace();
    EXPECT_EQ(obxSetShutterPhase(7), OBX_ERROR_DEVICE_NOT_PRESENT);
    EXPECT_TRUE(home.accesses().empty());
    // There is no window to release after a failed map, so an unmap request would carry a
    // meaningless address.
    for (const TraceRecord& line : home.driverLines())
        EXPECT_NE(line.controlCode, kt::obx::OBX_IOCTL_UNMAP_REGISTERS);
}

TEST(Mapping, TheWindowOutlivesItsHandleAndIsUnmappedOnANewOne) {
    DeviceHome home;
    home.clearTrace();
    EXPECT_EQ(obxSetShutterPhase(321), OBX_ERROR_NO_ERROR);
    const std::vector<TraceRecord> lines = home.driverLines();
    std::vector<std::string> ops;
    for (const TraceRecord& line : lines)
        ops.push_back(line.op == "control" ? (line.controlCode == 0x80002000 ? "map" : "unmap")
                                           : line.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"open", "map", "close", "open", "unmap", "close"}));
    const uint32_t window = wordOf(lines[1].out, 0);
    EXPECT_EQ(wordOf(lines[4].in, 0), window);
    EXPECT_EQ(home.accesses(),
              (std::vector<kt::test::Access>{kt::test::W(kt::obx::OBX_REG_SHUTTER_PHASE, 321)}));
    // This get maps a window of its own, so the phase must have been kept by the device and not by
    // the first window.
    int phase = 0;
    EXPECT_EQ(obxGetShutterPhase(&phase), OBX_ERROR_NO_ERROR);
    EXPECT_EQ(phase, 321);
}

TEST(Mapping, AFailingUnmapIsNotReported) {
    DeviceHome home;
    home.setFault("obx=unmap-fail");
    // The negative phase also shows that the sign survives the trip through a 32-bit register.
    EXPECT_EQ(obxSetShutterPhase(-2), OBX_ERROR_NO_ERROR);
    int phase = 0;
    EXPECT_EQ(obxGetShutterPhase(&phase), OBX_ERROR_NO_ERROR);
    EXPECT_EQ(phase, -2);
}

TEST(Mapping, AnUnmappedWindowNoLongerReachesTheDevice) {
    DeviceHome home;
    const uint32_t window = kt::obx::obxMapRegisters();
    ASSERT_NE(window, kt::obx::kMapFailed);
    kt::obx::obxWriteRegister(window, kt::obx::OBX_REG_SHUTTER_PHASE, 11);
    kt::obx::obxUnmapRegisters(window);
    // The write through the stale window is dropped and the read gives all ones, while the device
    // still holds the 11 written before the unmap.
    kt::obx::obxWriteRegister(window, kt::obx::OBX_REG_SHUTTER_PHASE, 22);
    EXPECT_EQ(kt::obx::obxReadRegister(window, kt::obx::OBX_REG_SHUTTER_PHASE), 0xFFFFFFFFu);
    EXPECT_EQ(home.device().registers.shutterPhase, 11u);
}

} // namespace
