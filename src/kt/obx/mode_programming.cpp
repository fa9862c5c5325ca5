// The device's public operations: setting a mode, and writing and reading
// the shutter phase. Each maps the window at its start and, once it is
// mapped, unmaps it exactly once on every path before it returns.
#include "kt/obx/mode_programming.h"

#include "kt/obx/device_interface.h"

namespace kt::obx {
namespace {

constexpr uint32_t kResetBit = 0x2000;
constexpr uint32_t kResetMilliseconds = 10;
constexpr uint32_t kStrobeBit = 0x1;
constexpr uint32_t kStrobeMilliseconds = 1;
constexpr uint32_t kKilohertzPerMegahertz = 1000;

// The rest of obxSetMode once the window is mapped and the timing known;
// the caller unmaps.
int programMode(uint32_t window, int mode, const ZantVideoTiming& timing) {
    obxPulseReset(window); // before the mode is looked at: a bad mode resets too
    if (mode == OBX_MODE_DISABLE) {
        obxPulseStrobe(window);
        return OBX_ERROR_NO_ERROR;
    }
    if (uint32_t(mode) > OBX_MODE_STEREO)
        return OBX_ERROR_INVALID_PARAMETER;
    if (obxLoadConfiguration(window, mode) != 0)
        return OBX_ERROR_PROGRAMMING_DEVICE;
    obxProgramClock(window, mode, timing.pixelClock / kKilohertzPerMegahertz);
    if (mode == OBX_MODE_STEREO)
        return obxSetTiming(window, &timing);
    obxPulseStrobe(window);
    return OBX_ERROR_NO_ERROR;
}

} // namespace

void obxPulseReset(uint32_t window) {
    obxWriteRegister(window, OBX_REG_RESET, kResetBit);
    obxSleep(kResetMilliseconds);
    obxWriteRegister(window, OBX_REG_RESET, 0);
    obxSleep(kResetMilliseconds);
}

void obxPulseStrobe(uint32_t window) {
    obxWriteRegister(window, OBX_REG_STROBE, kStrobeBit);
    obxSleep(kStrobeMilliseconds);
    obxWriteRegister(window, OBX_REG_STROBE, 0);
    obxSleep(kStrobeMilliseconds);
}

int obxGetTiming(ZantVideoTiming* timing) {
    ZantContext context = zantInit();
    if (context == nullptr)
        return OBX_ERROR_DEVICE_NOT_PRESENT;
    // Its result is not examined; a failed read leaves the record as the
    // caller initialised it.
    (void)zantGetCurrentVideoTiming(context, timing);
    zantTakedown(context);
    return OBX_ERROR_NO_ERROR;
}

} // namespace kt::obx

using namespace kt::obx;

extern "C" OBX_API int OBX_CALL obxSetMode(int mode) {
    return guarded(OBX_ERROR_DEVICE_NOT_PRESENT, [&] {
        const uint32_t window = obxMapRegisters();
        if (window == kMapFailed)
            return OBX_ERROR_DEVICE_NOT_PRESENT;
        ZantVideoTiming timing{}; // all zero should the board not answer
        int result = obxGetTiming(&timing);
        if (result == OBX_ERROR_NO_ERROR)
            result = programMode(window, mode, timing);
        obxUnmapRegisters(window);
        return result;
    });
}

extern "C" OBX_API int OBX_CALL obxSetShutterPhase(int phase) {
    return guarded(OBX_ERROR_DEVICE_NOT_PRESENT, [&] {
        const uint32_t window = obxMapRegisters();
        if (window == kMapFailed)
            return OBX_ERROR_DEVICE_NOT_PRESENT;
        obxWriteRegister(window, OBX_REG_SHUTTER_PHASE, uint32_t(phase));
        obxUnmapRegisters(window);
        return OBX_ERROR_NO_ERROR;
    });
}

extern "C" OBX_API int OBX_CALL obxGetShutterPhase(int* phase) {
    return guarded(OBX_ERROR_DEVICE_NOT_PRESENT, [&] {
        const uint32_t window = obxMapRegisters();
        if (window == kMapFailed)
            return OBX_ERROR_DEVICE_NOT_PRESENT;
        const uint32_t value = obxReadRegister(window, OBX_REG_SHUTTER_PHASE);
        obxUnmapRegisters(window);
        if (phase != nullptr)
            *phase = int(value);
        return OBX_ERROR_NO_ERROR;
    });
}
