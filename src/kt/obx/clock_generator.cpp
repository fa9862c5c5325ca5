// Programming the device's clock generator for a pixel clock: 26 register
// writes in a fixed order, three of which depend on the clock's band.
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"

namespace kt::obx {
namespace {

constexpr uint32_t kClockSetupBit = 0x800;

// What the band of the scaled frequency gives: the factor k scales the clock
// into V, and D11 = 4k-1 (mode 1) or 8k-1 (mode 2), D12 = 2 log2(k).
struct Band {
    uint32_t factor;
    uint32_t data11[2]; // mode 1, mode 2
    uint32_t data12;
};
constexpr Band kHighBand = {1, {3, 7}, 0};    // F > 70
constexpr Band kMiddleBand = {2, {7, 15}, 2}; // 36 <= F <= 70
constexpr Band kLowBand = {4, {15, 31}, 4};   // F <= 35

const Band& bandOf(uint32_t megahertz) {
    if (megahertz > 70)
        return kHighBand;
    if (megahertz >= 36)
        return kMiddleBand;
    return kLowBand;
}

// The writes in order. Where data differs by mode, `data` holds mode 1's
// value and `stereoData` mode 2's; kBandData11/12 and kVcoRange stand for the
// values that follow from the band.
constexpr uint32_t kBandData11 = 0x100, kBandData12 = 0x101, kVcoRange = 0x102;
struct ClockWrite {
    uint32_t index;
    uint32_t data;
    uint32_t stereoData;
};
// clang-format off
constexpr ClockWrite kClockWrites[] = {
    {0x0002, 0x30, 0x30}, {0x0002, 0x30, 0x30}, {0x0003, 0x31, 0x31}, {0x0004, 0x32, 0x32},
    {0x0005, 0x33, 0x33}, {0x0006, 0x00, 0x10}, {0x0007, 0x00, 0x11}, {0x0008, 0x00, 0x01},
    {0x0009, 0x00, 0x00}, {0x000D, 0x04, 0x04}, {0x000E, 0x07, 0x07}, {0x00FA, 0x01, 0x01},
    {0x0010, 0x01, 0x01}, {0x0011, kBandData11, kBandData11},
    {0x0012, kBandData12, kBandData12}, {0x0013, kVcoRange, kVcoRange},
    {0x0010, 0x01, 0x01}, {0x000A, 0xD0, 0xD0}, {0x000B, 0x01, 0x01}, {0x00F0, 0xFF, 0xFF},
    {0x00F1, 0xFF, 0xFF}, {0x00F2, 0x0F, 0x0F}, {0x0100, 0x0D, 0x0D}, {0x0101, 0x00, 0x00},
    {0x0102, 0x00, 0x00}, {0x0103, 0x00, 0x00},
};
// clang-format on
static_assert(sizeof kClockWrites / sizeof kClockWrites[0] == 26);

} // namespace

void obxWriteClockRegister(uint32_t window, uint32_t index, uint32_t data) {
    obxWriteRegister(window, OBX_REG_CLOCK_INDEX_LOW, index & 0xFF);
    obxWriteRegister(window, OBX_REG_CLOCK_INDEX_HIGH, (index >> 8) & 0xFF);
    obxWriteRegister(window, OBX_REG_CLOCK_DATA, data & 0xFF);
}

void obxProgramClock(uint32_t window, int mode, uint32_t clock) {
    obxWriteRegister(window, OBX_REG_CONTROL,
                     obxReadRegister(window, OBX_REG_CONTROL) | kClockSetupBit);
    const bool stereo = mode == OBX_MODE_STEREO;
    const uint32_t megahertz = stereo ? clock * 2 : clock; // 32-bit, wrapping
    const Band& band = bandOf(megahertz);
    const uint32_t scaled = band.factor * megahertz;
    for (const ClockWrite& write : kClockWrites) {
        uint32_t data = stereo ? write.stereoData : write.data;
        if (data == kBandData11)
            data = band.data11[stereo ? 1 : 0];
        else if (data == kBandData12)
            data = band.data12;
        else if (data == kVcoRange)
            data = scaled > 128 ? 0x06 : 0x05;
        obxWriteClockRegister(window, write.index, data);
    }
}

} // namespace kt::obx
