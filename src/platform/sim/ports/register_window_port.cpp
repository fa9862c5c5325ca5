/*
 * Turns 32-bit reads and writes at a window and offset into accesses to the simulated device's
 * registers. Each access takes the calling thread's lease, resolves the window to a device through
 * it, performs the access and logs it when tracing is on; a write must also get the lease's lock
 * first. An access that no window or register answers is reported as a problem, as the caller gets
 * no error code.
 */
#include "platform/sim/ports/register_window_port.h"

#include "platform/sim/base/home.h"
#include "platform/sim/device/video_processor.h"
#include "platform/sim/machine/device_lease.h"
#include "platform/sim/ports/device_switches.h"
#include "seam/guarded.h"

#include <cstdio>
#include <string>

namespace kt::sim {
namespace {

// The longest result, "0xFFFFFFFF", takes 11 bytes with its terminator, so 16 are enough.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

[[gnu::cold, gnu::noinline]] void reportStray(uint32_t window, uint32_t offset, const char* what) {
    reportProblem("register access at window " + hex(window) + " offset " + hex(offset) + ": " +
                  what);
}

// What a read answers when no device does.
constexpr uint32_t kNoAnswer = 0xFFFFFFFF;

class SimRegisterWindowPort final : public platform::RegisterWindowPort {
public:
    uint32_t read32(uint32_t window, uint32_t offset) noexcept override {
        return platform::guarded(kNoAnswer, [&] { return read(window, offset); });
    }

    void write32(uint32_t window, uint32_t offset, uint32_t value) noexcept override {
        platform::guarded([&] { write(window, offset, value); });
    }

private:
    static uint32_t read(uint32_t window, uint32_t offset) {
        DeviceLease& lease = threadDeviceLease();
        SharedDevice* device = lease.resolve(window);
        if (device == nullptr) {
            reportStray(window, offset, "no window is mapped there");
            return kNoAnswer;
        }
        bool known = true;
        // The value is returned and traced even when `known` comes back false; only an unmapped
        // window answers kNoAnswer here.
        const uint32_t value = obx::readRegister(*device, offset, known);
        if (!known)
            reportStray(window, offset, "no register answers there");
        if (tracing(*device))
            lease.machine().traceLog().registerAccess(false, window, offset, value);
        return value;
    }

    static void write(uint32_t window, uint32_t offset, uint32_t value) {
        DeviceLease& lease = threadDeviceLease();
        SharedDevice* device = lease.resolve(window);
        if (device == nullptr)
            return reportStray(window, offset, "no window is mapped there");
        // Reads skip this lock. A write that fails to get it returns before the register and the
        // trace, so the trace holds no dropped writes.
        if (!lease.lockForWrite())
            return reportStray(window, offset,
                               "the device state cannot be written or locked; write dropped");
        if (!obx::writeRegister(*device, offset, value))
            reportStray(window, offset, "no register answers there");
        if (tracing(*device))
            lease.machine().traceLog().registerAccess(true, window, offset, value);
    }
};

} // namespace

platform::RegisterWindowPort& simRegisterWindowPort() {
    static SimRegisterWindowPort port;
    return port;
}

} // namespace kt::sim
