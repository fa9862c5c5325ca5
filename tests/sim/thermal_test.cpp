// The thermal model behind the sensor block: warming after power-on, the
// board's load, and fans that follow the package temperature.
#include "platform/sim/driver/thermal.h"

#include <gtest/gtest.h>

namespace {

using kt::sim::decodeSensorBlock;
using kt::sim::modelSensorBlock;
using kt::sim::SensorReadings;

kt::sim::DeviceDescription board(uint32_t chips) {
    kt::sim::DeviceDescription description;
    description.kind = kt::sim::AdapterKind::Board;
    description.chips = chips;
    return description;
}

// Runs the model and decodes its block again, so the tests see temperatures only as finely as the
// sensor codes can carry them; hence the loose tolerances on the cold values.
SensorReadings readings(uint32_t chips, double seconds, double load, uint32_t set = 0) {
    uint8_t block[kt::sim::kSensorBytes];
    modelSensorBlock(board(chips), set, seconds, load, block);
    return decodeSensorBlock(block);
}

TEST(ThermalModel, StartsAtRoomTemperatureAndWarmsUp) {
    const SensorReadings cold = readings(2, 0, 1.0);
    const SensorReadings warm = readings(2, 3600, 1.0);
    EXPECT_NEAR(cold.fpga, 24.0, 2.0); // the FPGA code bottoms out at 255 (25.5 C)
    EXPECT_NEAR(cold.lm80, 24.0, 0.5);
    EXPECT_GT(warm.fpga, cold.fpga + 20);
    EXPECT_GT(warm.package[0], cold.package[0] + 20);
    // Two minutes must lie strictly between the cold and the one-hour reading, so warming has to
    // be gradual and not a jump to the final temperature.
    EXPECT_GT(readings(2, 120, 1.0).fpga, cold.fpga);
    EXPECT_LT(readings(2, 120, 1.0).fpga, warm.fpga);
}

TEST(ThermalModel, MoreLoadAndMoreChipsRunHotterAndFansFollow) {
    const SensorReadings idle = readings(2, 3600, 0.5);
    const SensorReadings busy = readings(2, 3600, 2.0);
    EXPECT_GT(busy.package[0], idle.package[0] + 5);
    EXPECT_GT(busy.memory[1], idle.memory[1]);
    EXPECT_GT(busy.fan[0], idle.fan[0]);
    EXPECT_GT(readings(4, 3600, 1.0).board[0], readings(2, 3600, 1.0).board[0]);
    // Chips, time and load are equal here; only the sensor set differs, and set 1 must read hotter
    // than set 0.
    EXPECT_GT(readings(2, 3600, 1.0, 1).fpga, readings(2, 3600, 1.0, 0).fpga);
}

TEST(ThermalModel, LoadFollowsThePixelClockAndStereo) {
    kt::sim::DeviceState state{};
    // A timing of 108000 is load 1.0 and the load grows in proportion: 162000 / 108000 = 1.5.
    // Active stereo multiplies that by another 1.5, which gives 2.25.
    state.board.currentTiming[0] = 108000;
    EXPECT_DOUBLE_EQ(kt::sim::boardLoad(state), 1.0);
    state.board.currentTiming[0] = 162000;
    EXPECT_DOUBLE_EQ(kt::sim::boardLoad(state), 1.5);
    state.board.enhancedVideoMode = 4; // active stereo
    EXPECT_DOUBLE_EQ(kt::sim::boardLoad(state), 2.25);
}

TEST(ThermalModel, DecodingUsesTheSensorsCurves) {
    // Raw codes with known answers. The LM80 value is half its code, 91 / 2 = 45.5, while the FPGA
    // curve falls as its code rises: 100 is 65.066 C, and 255 is the 25.5 C floor met in the first
    // test.
    const uint8_t block[kt::sim::kSensorBytes] = {100, 91, 255, 0, 100, 200, 50, 0, 1, 255};
    const SensorReadings values = decodeSensorBlock(block);
    EXPECT_DOUBLE_EQ(values.fpga, 65.066);
    EXPECT_DOUBLE_EQ(values.lm80, 45.5);
    EXPECT_EQ(values.fan[0], 1);
    EXPECT_EQ(values.fan[1], 0);
    EXPECT_DOUBLE_EQ(values.package[0], 54.468);
    // The expected value is written to four decimals, so the tolerance is half a unit of the last
    // one.
    EXPECT_NEAR(values.package[1], 33.4088, 5e-5);
    EXPECT_NEAR(values.board[0], 94.3612, 5e-5);
    EXPECT_EQ(values.board[1], 0.0);
}

} // namespace
