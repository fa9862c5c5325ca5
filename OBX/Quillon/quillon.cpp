#include "quillon.h"

#include "kt/obx/device_interface.h"
#include "seam/platform.h"

#include <climits>

namespace quillon {
namespace {

using namespace kt::obx;

constexpr uint32_t kKeptBits = 0xFF00; // bits 8 to 15 of the control register

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value written for a mode, or false when the mode writes nothing.
bool controlValue(int32_t mode, uint32_t kept, uint32_t& value) {
    if (mode < 0 || mode > OBX_MODE_STEREO)
        return false;
    value = kept | uint32_t(mode);
    return true;
}

} // namespace

int32_t modeFromCommandLine(const char* commandLine) {
    if (commandLine == nullptr)
        return 0;
    const char* c = commandLine;
    while (isSpace(*c))
        ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    int64_t magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        if (magnitude <= int64_t(INT32_MAX) + 1)
            magnitude = magnitude * 10 + (*c - '0');
    if (negative)
        return magnitude > int64_t(INT32_MAX) ? INT32_MIN : -int32_t(magnitude);
    return magnitude > int64_t(INT32_MAX) ? INT32_MAX : int32_t(magnitude);
}

int run(const char* commandLine, MessageBox show) {
    kt::platform::DeviceDriverPort& driver = *kt::platform::ports().deviceDriver;
    kt::platform::RegisterWindowPort& registers = *kt::platform::ports().registerWindow;
    // The handle stays open for the whole run; the end of the process closes it.
    const kt::platform::DeviceHandle handle = driver.openDevice(kDeviceName);
    if (handle == nullptr) {
        show(kCannotOpen);
        return 0;
    }
    uint32_t answer[2] = {0, 0}; // window address; a word of the driver's, kept unused
    if (!driver.deviceControl(handle, OBX_IOCTL_MAP_REGISTERS, nullptr, 0, answer, sizeof answer,
                              nullptr)) {
        show(kMapFailed);
        return 0;
    }
    const uint32_t window = answer[0];
    const int32_t mode = modeFromCommandLine(commandLine);
    const uint32_t kept = registers.read32(window, OBX_REG_CONTROL) & kKeptBits;
    uint32_t value = 0;
    if (controlValue(mode, kept, value))
        registers.write32(window, OBX_REG_CONTROL, value);
    if (window != 0) {
        uint32_t unmapAnswer = 0;
        if (!driver.deviceControl(handle, OBX_IOCTL_UNMAP_REGISTERS, &window, sizeof window,
                                  &unmapAnswer, sizeof unmapAnswer, nullptr))
            show(kMapFailed);
    }
    return 0;
}

} // namespace quillon
