// The simulated video-processor device itself: what its registers answer and
// what a write does, and what its PCI configuration space holds. One state
// struct (device_state.h), one read function and one write function that
// switch on the register offset. The caller holds the device lock for
// writes; reads take no lock and change nothing.
#pragma once

#include "platform/sim/description/machine.h"
#include "platform/sim/device/device_state.h"

#include <cstdint>

namespace kt::sim::obx {

// The device's identification word: device 0x0210, vendor 0x1172.
inline constexpr uint32_t kIdentification = 0x02101172;
// What a configuration read answers where no device responds.
inline constexpr uint32_t kNoDevice = 0xFFFFFFFF;

// What reading `offset` gives. `known` is false for an offset that no
// register decodes (the read answers 0) and for an unaligned offset or one
// outside the window (the read answers all ones).
uint32_t readRegister(SharedDevice& device, uint32_t offset, bool& known);

// Writes `value` to the register at `offset` and runs what the device does
// with it. Answers false when no register decodes the offset.
bool writeRegister(SharedDevice& device, uint32_t offset, uint32_t value);

// Puts the registers, the configuration receiver, the serial port and the
// clock generator back to power-on values; switches and the clock stay.
void powerOn(SharedDevice& device);

// A PCI configuration read. False when the bus does not exist or a number is
// out of range; otherwise `word` is the configuration word, all ones where no
// device answers.
bool readPciConfig(const VideoProcessorDescription& description, uint32_t bus, uint32_t device,
                   uint32_t functionAndOffset, uint32_t& word);

// The text of a failed load's reason ("bad checksum", ...).
const char* loadFailureText(LoadFailure failure);
const char* loadPhaseText(LoadPhase phase);

} // namespace kt::sim::obx
