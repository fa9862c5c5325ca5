// Putting the device into a mode: the reset and strobe pulses, the load of
// the mode's configuration file, the clock generator, the stereo timing
// registers with the shutter phase, and the serial word. Each function takes
// the window address that obxMapRegisters answered.
#pragma once

#include "kt/zant.h"

#include <cstdint>

namespace kt::obx {

void obxPulseReset(uint32_t window);
void obxPulseStrobe(uint32_t window);

// The board's current timing from the board-control library: 0, or
// OBX_ERROR_DEVICE_NOT_PRESENT when it finds no board.
int obxGetTiming(ZantVideoTiming* timing);

// --- configuration load ------------------------------------------------------------

// The registry key that names mode 1's or mode 2's configuration file, or null.
const char* obxConfigurationKey(int mode);
// An open descriptor of the mode's configuration file, or -1.
int obxOpenConfigurationFile(int mode);
// 0 when the device took its configuration, 2 otherwise.
int obxLoadConfiguration(uint32_t window, int mode);

// --- clock generator -----------------------------------------------------------------

void obxWriteClockRegister(uint32_t window, uint32_t index, uint32_t data);
// `clock` is the pixel clock in whole MHz; mode is 1 or 2.
void obxProgramClock(uint32_t window, int mode, uint32_t clock);

// --- stereo timing -------------------------------------------------------------------

// The line 0.41 ms before the last line of the frame.
uint32_t obxShutterPhaseFor(uint32_t vTotal, uint32_t vRefresh);
// Always 0.
int obxSetTiming(uint32_t window, const ZantVideoTiming* timing);
void obxSerialWrite(uint32_t window, uint32_t address, uint32_t value);

} // namespace kt::obx
