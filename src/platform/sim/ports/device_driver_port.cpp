/*
 * Plays the kernel driver behind one named device. Opening checks the name, the shared device
 * state and the switch that makes the device absent, then hands out a handle whose entry keeps the
 * machine. Control and close reach the machine through that entry rather than asking for the
 * current one, so a handle stays with the machine it was opened on. The public methods wrap the
 * private ones in guarded, giving it the failure answer to return.
 */
#include "platform/sim/ports/device_driver_port.h"

#include "platform/sim/device/video_processor.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/device_lease.h"
#include "platform/sim/machine/register_windows.h"
#include "platform/sim/ports/device_switches.h"
#include "platform/sim/ports/handle_table.h"
#include "seam/guarded.h"

#include <cstring>
#include <strings.h>

namespace kt::sim {
namespace {

using platform::guarded;

struct DriverHandle {
    std::shared_ptr<SimMachine> machine;
};

constexpr uint8_t kDriverHandleTag = 0xD7;

// `index` counts 32-bit words, so index 2 reads bytes 8 to 11. The copy allows unaligned buffers;
// the caller must have checked the size.
uint32_t wordIn(const void* bytes, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(bytes) + 4 * index, 4);
    return word;
}

void wordOut(void* bytes, size_t index, uint32_t word) {
    std::memcpy(static_cast<uint8_t*>(bytes) + 4 * index, &word, 4);
}

class SimDeviceDriverPort final : public platform::DeviceDriverPort {
public:
    platform::DeviceHandle openDevice(const char* name) noexcept override {
        return guarded(platform::DeviceHandle{}, [&] { return open(name); });
    }

    bool deviceControl(platform::DeviceHandle handle, uint32_t code, const void* in,
                       uint32_t inSize, void* out, uint32_t outSize,
                       uint32_t* returned) noexcept override {
        // Cleared ahead of the guarded call, so that every kind of failure leaves zero here.
        if (returned)
            *returned = 0;
        return guarded(false,
                       [&] { return control(handle, code, in, inSize, out, outSize, returned); });
    }

    bool closeDevice(platform::DeviceHandle handle) noexcept override {
        return guarded(false, [&] { return close(handle); });
    }

private:
    platform::DeviceHandle open(const char* name) {
        installDeviceLeaseForkHandlers();
        std::shared_ptr<SimMachine> machine = currentMachine();
        DeviceStateFile* state = machine->deviceState();
        const bool ok = name != nullptr && strcasecmp(name, kObxDeviceName) == 0 &&
                        state != nullptr && switchesOf(state->shared()).absent == 0;
        // Traced before the failure return, so refused opens are recorded too, with a null name
        // shown as an empty one.
        if (traceOn(*machine))
            machine->traceLog().deviceOpen(name != nullptr ? name : "", ok);
        if (!ok)
            return nullptr;
        return handles_.add(std::make_shared<DriverHandle>(DriverHandle{std::move(machine)}));
    }

    bool control(platform::DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize,
                 void* out, uint32_t outSize, uint32_t* returned) {
        releaseDeviceLease();
        const std::shared_ptr<DriverHandle> entry = handles_.find(handle);
        if (!entry)
            return false;
        SimMachine& machine = *entry->machine;
        DeviceStateFile* state = machine.deviceState();
        if (state == nullptr)
            return false;
        const uint32_t answered = request(*entry, state->shared(), code, in, inSize, out, outSize);
        const bool ok = answered != kFailed;
        if (ok && returned)
            *returned = answered;
        // A failed request passes 0 as the output size, so its line shows "outSize" 0 and an empty
        // "out" whatever the caller's buffer holds.
        if (tracing(state->shared()))
            machine.traceLog().deviceControl(code, in, inSize, out, ok ? outSize : 0, ok);
        return ok;
    }

    bool close(platform::DeviceHandle handle) {
        releaseDeviceLease();
        // The removed entry is held here, which keeps the machine alive for the trace line. An
        // unknown handle yields null, and the close then fails without a line.
        const std::shared_ptr<DriverHandle> entry = handles_.remove(handle);
        if (entry && traceOn(*entry->machine))
            entry->machine->traceLog().deviceClose(true);
        return entry != nullptr;
    }

    // Successful requests answer 0, 4 or 8 bytes, so this value cannot be mistaken for a count.
    // Zero could not serve, since an unmap without an output buffer succeeds with 0 bytes.
    static constexpr uint32_t kFailed = ~0u;

    // The device state's own trace switch decides when there is such a state; otherwise the
    // machine's switches do.
    static bool traceOn(SimMachine& machine) {
        DeviceStateFile* state = machine.deviceState();
        return state != nullptr ? tracing(state->shared()) : machine.switches().trace != 0;
    }

    // The bytes answered, or kFailed.
    static uint32_t request(DriverHandle& entry, SharedDevice& device, uint32_t code,
                            const void* in, uint32_t inSize, void* out, uint32_t outSize) {
        // One copy serves the whole request, as another process may change the switches meanwhile.
        const DeviceSwitches switches = switchesOf(device);
        switch (code) {
        case obxioctl::kMapRegisters: {
            // Checked before mapping, so a request whose answer has no room does not leave a
            // window mapped.
            if (out == nullptr || outSize < 8 || switches.mapFails != 0)
                return kFailed;
            const uint32_t window = registerWindows().map(entry.machine);
            if (window == 0)
                return kFailed;
            wordOut(out, 0, window);
            wordOut(out, 1, obxreg::kWindowBytes);
            return 8;
        }
        // The tests run left to right and the unmapping comes last, so a short input or the
        // failure switch leaves the window mapped.
        case obxioctl::kUnmapRegisters:
            if (in == nullptr || inSize < 4 || switches.unmapFails != 0 ||
                !registerWindows().unmap(wordIn(in, 0)))
                return kFailed;
            if (out != nullptr && outSize >= 4)
                wordOut(out, 0, 0);
            // The output is optional: with room for only 2 bytes the unmap still succeeds and
            // answers 0.
            return out != nullptr && outSize >= 4 ? 4 : 0;
        case obxioctl::kReadConfig: {
            uint32_t word = 0;
            const auto& description = entry.machine->machine().videoProcessor;
            // The input is three words, hence 12 bytes. The description is optional and must be
            // tested before it is dereferenced in the read.
            if (in == nullptr || inSize < 12 || out == nullptr || outSize < 4 || !description ||
                !obx::readPciConfig(*description, wordIn(in, 0), wordIn(in, 1), wordIn(in, 2),
                                    word))
                return kFailed;
            wordOut(out, 0, word);
            return 4;
        }
        default:
            return kFailed;
        }
    }

    HandleTable<DriverHandle> handles_{kDriverHandleTag};
};

} // namespace

platform::DeviceDriverPort& simDeviceDriverPort() {
    static SimDeviceDriverPort port;
    return port;
}

} // namespace kt::sim
