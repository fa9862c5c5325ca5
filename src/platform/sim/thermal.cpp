#include "platform/sim/thermal.h"

#include <algorithm>
#include <cmath>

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

// Working temperatures above room temperature, for a two-chip board; each
// further pair of chips adds kExtraChipsRise.
struct Rise {
    double fpga, lm80, package, board, memory;
};
constexpr Rise kWorkingRise = {30.0, 19.0, 38.0, 16.0, 24.0};
constexpr double kExtraChipsRise = 4.0;
constexpr double kSlaveSideRise = 1.5; // the slave side sits downstream of the master's air

uint8_t clampCode(double code) {
    return uint8_t(std::clamp(std::lround(code), 1L, 255L));
}

uint8_t thermistorCode(const Curve& curve, double celsius) {
    return clampCode(100.0 * std::exp((curve.offset - celsius) / curve.slope));
}

// Fan counts: speed = 1350000 / (2 * count) - 2646 rpm.
uint8_t fanCount(double rpm) {
    return clampCode(1350000.0 / (2.0 * (rpm + 2646.0)));
}

double fanSpeedFor(double packageCelsius) {
    return std::clamp(1400.0 + 45.0 * (packageCelsius - 40.0), 1200.0, 4800.0);
}

} // namespace

void modelSensorBlock(const DeviceDescription& board, uint32_t sensorSet, double secondsPoweredOn,
                      uint8_t (&block)[kSensorBytes]) {
    const double warm = 1.0 - std::exp(-std::max(0.0, secondsPoweredOn) / kWarmUpSeconds);
    const double load = kExtraChipsRise * (std::max(2u, board.chips) - 2) / 2.0 +
                        (sensorSet == 1 ? kSlaveSideRise : 0.0);
    auto temperature = [&](double rise) { return kRoomTemperature + warm * (rise + load); };

    const double r0Package = temperature(kWorkingRise.package);
    const double r1Package = temperature(kWorkingRise.package + 2.0);
    block[0] = thermistorCode(kBoardCurve, temperature(kWorkingRise.fpga));
    block[1] = clampCode(2.0 * temperature(kWorkingRise.lm80)); // half degrees
    block[2] = fanCount(fanSpeedFor(r0Package));
    block[3] = fanCount(fanSpeedFor(r1Package));
    block[4] = thermistorCode(kPackageCurve, r0Package);
    block[5] = thermistorCode(kPackageCurve, r1Package);
    block[6] = thermistorCode(kBoardCurve, temperature(kWorkingRise.board));
    block[7] = thermistorCode(kBoardCurve, temperature(kWorkingRise.board + 1.0));
    block[8] = thermistorCode(kBoardCurve, temperature(kWorkingRise.memory));
    block[9] = thermistorCode(kBoardCurve, temperature(kWorkingRise.memory + 1.0));
}

} // namespace kt::sim
