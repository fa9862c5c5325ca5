/*
 * Computes a board's sensor bytes from its load and time since power-on, and decodes such bytes
 * back into degrees and rpm. sensorBlockOf picks between a pinned reading and modelSensorBlock,
 * which boardLoad feeds. Each encoder has a decoder built on the same constants, and
 * decodeSensorBlock relies on the byte positions modelSensorBlock fills, so both sides have to
 * change together. No state is kept: equal inputs give equal bytes.
 */
#include "platform/sim/driver/thermal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kt::sim {
namespace {

constexpr double kRoomTemperature = 24.0;
constexpr double kWarmUpSeconds = 240.0; // time constant of the heat sinks

// Thermistor curves the sensors follow: T = offset - slope * ln(code / 100).
struct Curve {
    double offset;
    double slope;
};
constexpr Curve kBoardCurve = {65.066, 42.264}; // FPGA, board and memory sensors
constexpr Curve kPackageCurve = {54.468, 30.382};

// Working temperatures above room temperature, for a two-chip board at load
// 1; each further pair of chips adds kExtraChipsRise, and the rise grows by
// kLoadShare of itself per unit of load above 1.
struct Rise {
    double fpga, lm80, package, board, memory;
};
constexpr Rise kWorkingRise = {30.0, 19.0, 38.0, 16.0, 24.0};
constexpr double kExtraChipsRise = 4.0;
constexpr double kSlaveSideRise = 1.5; // the slave side sits downstream of the master's air
constexpr double kLoadShare = 0.35;
constexpr double kMaxLoad = 4.0;

constexpr uint32_t kReferencePixelClock = 108000; // kHz: 1280x1024 at 60 Hz
constexpr uint32_t kStereoModes[] = {1, 3, 4, 5}; // multisystem, passive, active, duo active
constexpr double kStereoLoad = 1.5;

constexpr uint32_t kFanCountClock = 1350000;
constexpr uint32_t kFanSpeedOffset = 2646;

// The lower bound is 1 because the decoders turn a raw 0 into a reading of 0. The upper bound
// shows on a cold board: 24 degrees on kBoardCurve needs code 264, which becomes 255 and decodes
// to about 25.5.
uint8_t clampCode(double code) {
    return uint8_t(std::clamp(std::lround(code), 1L, 255L));
}

// The curve solved for the code, so a hotter sensor gives a smaller code; code 100 stands for
// exactly `offset` degrees.
uint8_t thermistorCode(const Curve& curve, double celsius) {
    return clampCode(100.0 * std::exp((curve.offset - celsius) / curve.slope));
}

double thermistorCelsius(const Curve& curve, uint8_t code) {
    return code == 0 ? 0.0 : curve.offset - curve.slope * std::log(0.01 * code);
}

// Fan counts: speed = 1350000 / (2 * count) - 2646 rpm.
uint8_t fanCount(double rpm) {
    return clampCode(double(kFanCountClock) / (2.0 * (rpm + kFanSpeedOffset)));
}

// The unsigned subtraction can't wrap: even the largest count, 255, gives 2647 - 2646 = 1 rpm.
// Count 0 is caught before the division.
int32_t fanSpeed(uint8_t count) {
    return count == 0 ? 0 : int32_t(kFanCountClock / (2u * count) - kFanSpeedOffset);
}

// The line crosses 1400 rpm at 40 degrees; the limits take over below about 35.6 and above about
// 115.6 degrees.
double fanSpeedFor(double packageCelsius) {
    return std::clamp(1400.0 + 45.0 * (packageCelsius - 40.0), 1200.0, 4800.0);
}

} // namespace

// A 154000 kHz clock gives about 1.43, or 2.14 in a stereo mode.
double boardLoad(const DeviceState& state) {
    const double scan = double(state.board.currentTiming[0]) / kReferencePixelClock;
    const bool stereo = std::find(std::begin(kStereoModes), std::end(kStereoModes),
                                  state.board.enhancedVideoMode) != std::end(kStereoModes);
    return std::clamp(scan * (stereo ? kStereoLoad : 1.0), 0.0, kMaxLoad);
}

void modelSensorBlock(const DeviceDescription& board, uint32_t sensorSet, double secondsPoweredOn,
                      double load, uint8_t (&block)[kSensorBytes]) {
    // After 240 s about 63 % of the rise is reached. A negative time counts as 0, which gives room
    // temperature.
    const double warm = 1.0 - std::exp(-std::max(0.0, secondsPoweredOn) / kWarmUpSeconds);
    // Load 0 scales the rise by 0.65, load 1 by 1 and load 4 by 2.05. The clamp covers callers
    // that don't take their load from boardLoad.
    const double scale = 1.0 + kLoadShare * (std::clamp(load, 0.0, kMaxLoad) - 1.0);
    // Raising chips to at least 2 first keeps the unsigned subtraction from wrapping. Four chips
    // add 4 degrees, and load does not scale this part.
    const double extra = kExtraChipsRise * (std::max(2u, board.chips) - 2) / 2.0 +
                         (sensorSet == 1 ? kSlaveSideRise : 0.0);
    auto temperature = [&](double rise) {
        return kRoomTemperature + warm * (rise * scale + extra);
    };

    const double r0Package = temperature(kWorkingRise.package);
    const double r1Package = temperature(kWorkingRise.package + 2.0);
    block[0] = thermistorCode(kBoardCurve, temperature(kWorkingRise.fpga));
    block[1] = clampCode(2.0 * temperature(kWorkingRise.lm80)); // half degrees
    // The fans follow the package temperatures computed above: a warm two-chip board at load 1 has
    // 62 degrees, so 2390 rpm, stored as count 134 and decoded as 2391.
    block[2] = fanCount(fanSpeedFor(r0Package));
    block[3] = fanCount(fanSpeedFor(r1Package));
    block[4] = thermistorCode(kPackageCurve, r0Package);
    block[5] = thermistorCode(kPackageCurve, r1Package);
    block[6] = thermistorCode(kBoardCurve, temperature(kWorkingRise.board));
    block[7] = thermistorCode(kBoardCurve, temperature(kWorkingRise.board + 1.0));
    block[8] = thermistorCode(kBoardCurve, temperature(kWorkingRise.memory));
    block[9] = thermistorCode(kBoardCurve, temperature(kWorkingRise.memory + 1.0));
}

void sensorBlockOf(const DeviceDescription& board, const DeviceState& state, uint32_t sensorSet,
                   double secondsPoweredOn, uint8_t (&block)[kSensorBytes]) {
    // The range test has to come first, as it guards the index into `active`. A set number out of
    // range falls through to the model.
    if (sensorSet < kSensorSets && state.sensors.active[sensorSet] != 0)
        std::memcpy(block, state.sensors.reading[sensorSet], kSensorBytes);
    else
        modelSensorBlock(board, sensorSet, secondsPoweredOn, boardLoad(state), block);
}

SensorReadings decodeSensorBlock(const uint8_t (&block)[kSensorBytes]) {
    SensorReadings readings{};
    readings.fpga = thermistorCelsius(kBoardCurve, block[0]);
    readings.lm80 = 0.5 * block[1];
    for (int side = 0; side < 2; ++side) {
        readings.fan[side] = fanSpeed(block[2 + side]);
        readings.package[side] = thermistorCelsius(kPackageCurve, block[4 + side]);
        readings.board[side] = thermistorCelsius(kBoardCurve, block[6 + side]);
        readings.memory[side] = thermistorCelsius(kBoardCurve, block[8 + side]);
    }
    return readings;
}

} // namespace kt::sim
