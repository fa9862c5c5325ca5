// The stereo mode's video timing registers, its shutter phase and the serial
// word that ends the setup.
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"
#include "kt/zant/rounded.h"

#include <bit>

namespace kt::obx {
namespace {

constexpr uint32_t kHPolarityBit = 0x8000;
constexpr uint32_t kVPolarityBit = 0x4000;
constexpr uint32_t kPorchFoldFrom = 0x10000; // bit 16 of the porch word...
constexpr uint32_t kPorchFoldTo = 0x80;      // ...also sets bit 7
constexpr uint32_t kVSyncMark = 0x0B00;

// The double nearest to 0.00041: lines in 0.41 ms are L x R x this.
constexpr double kShutterLead = std::bit_cast<double>(uint64_t(0x3F3ADEA897635E74));

constexpr uint32_t kSerialClock = 0x1, kSerialLatch = 0x2;
constexpr uint32_t kSerialAddress = 2, kSerialValue = 0x130;

uint32_t porches(uint32_t total, uint32_t syncWidth, uint32_t syncStart, uint32_t display) {
    return ((total - syncWidth - syncStart) << 8) | (syncStart - display);
}

void sendBit(uint32_t window, uint32_t bit) {
    obxWriteRegister(window, OBX_REG_SERIAL, bit << 2);
    obxWriteRegister(window, OBX_REG_SERIAL, (bit << 2) | kSerialClock);
}

} // namespace

uint32_t obxShutterPhaseFor(uint32_t vTotal, uint32_t vRefresh) {
    const double lines = double(uint32_t(vTotal - 1));
    const double refresh = double(vRefresh);
    // Each step rounded to a double, as on a processor without the x87
    // unit's longer intermediates: else 100 lines at 3000 Hz end at -22.
    const double lead = zant::rounded(zant::rounded(lines * refresh) * kShutterLead);
    const double phase = zant::rounded(lines - lead);
    // Truncated toward zero; the low 32 bits of the result are written.
    return uint32_t(int64_t(phase));
}

int obxSetTiming(uint32_t window, const ZantVideoTiming* timing) {
    const ZantVideoTiming& t = *timing;
    obxWriteRegister(window, OBX_REG_H_ACTIVE, t.hDisplay);
    obxWriteRegister(window, OBX_REG_H_SYNC,
                     t.hSyncWidth | (t.hPolarity == 1 ? kHPolarityBit : 0) |
                         (t.vPolarity == 1 ? kVPolarityBit : 0));
    uint32_t horizontal = porches(t.hTotal, t.hSyncWidth, t.hSyncStart, t.hDisplay);
    if ((horizontal & kPorchFoldFrom) != 0)
        horizontal |= kPorchFoldTo;
    obxWriteRegister(window, OBX_REG_H_PORCHES, horizontal);
    obxWriteRegister(window, OBX_REG_V_ACTIVE, t.vDisplay);
    obxWriteRegister(window, OBX_REG_V_SYNC, t.vSyncWidth | kVSyncMark);
    obxWriteRegister(window, OBX_REG_V_PORCHES,
                     porches(t.vTotal, t.vSyncWidth, t.vSyncStart, t.vDisplay));
    obxWriteRegister(window, OBX_REG_SHUTTER_PHASE, obxShutterPhaseFor(t.vTotal, t.vRefresh));
    obxWriteRegister(window, OBX_REG_STROBE, 0);
    obxSerialWrite(window, kSerialAddress, kSerialValue);
    return 0;
}

void obxSerialWrite(uint32_t window, uint32_t address, uint32_t value) {
    // 14 bits, most significant first: three zeros, the address's two bits,
    // the value's nine.
    for (int bit = 0; bit < 3; ++bit)
        sendBit(window, 0);
    for (int bit = 1; bit >= 0; --bit)
        sendBit(window, (address >> bit) & 1);
    for (int bit = 8; bit >= 0; --bit)
        sendBit(window, (value >> bit) & 1);
    obxWriteRegister(window, OBX_REG_SERIAL, kSerialLatch);
    obxWriteRegister(window, OBX_REG_SERIAL, 0);
}

} // namespace kt::obx
