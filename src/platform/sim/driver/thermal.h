// A plausible thermal model of a board: each sensor warms from room
// temperature towards its working temperature after power-on, the working
// temperature rises with the board's load (the pixels it scans out, stereo,
// the number of chips), the fans speed up with the package temperature, and
// the readings are encoded the way the board's sensors report them
// (thermistor codes, half degrees, fan counts).
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"

namespace kt::sim {

// The board's load: 1.0 scanning 1280x1024 at 60 Hz, proportional to the
// pixel clock, and half as much again in the stereo enhanced modes.
double boardLoad(const DeviceState& state);

// The 10-byte sensor block of one sensor set (0 master side, 1 slave side).
void modelSensorBlock(const DeviceDescription& board, uint32_t sensorSet, double secondsPoweredOn,
                      double load, uint8_t (&block)[kSensorBytes]);

// What the driver answers: the pinned reading of the set when there is one,
// else the model.
void sensorBlockOf(const DeviceDescription& board, const DeviceState& state, uint32_t sensorSet,
                   double secondsPoweredOn, uint8_t (&block)[kSensorBytes]);

// A sensor block decoded by the sensors' own curves (degrees Celsius and
// revolutions per minute; a raw 0 reads 0).
struct SensorReadings {
    double fpga;
    double lm80;
    int32_t fan[2];
    double package[2];
    double board[2];
    double memory[2];
};
SensorReadings decodeSensorBlock(const uint8_t (&block)[kSensorBytes]);

} // namespace kt::sim
