// A plausible thermal model of a board: each sensor warms from room
// temperature towards its working temperature after power-on, the fans speed
// up with the package temperature, and the readings are encoded the way the
// board's sensors report them (thermistor codes, half degrees, fan counts).
#pragma once

#include "platform/sim/driver_state.h"
#include "platform/sim/machine.h"

namespace kt::sim {

// The 10-byte sensor block of one sensor set (0 master side, 1 slave side).
void modelSensorBlock(const DeviceDescription& board, uint32_t sensorSet, double secondsPoweredOn,
                      uint8_t (&block)[kSensorBytes]);

} // namespace kt::sim
