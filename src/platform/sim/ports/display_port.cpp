/*
 * Lists the simulated machine's displays, opens device contexts on them and forwards escapes to
 * the machine. Listing and creation ask for the current machine, while a context's entry keeps the
 * machine and device index it was created with, so its escapes go there even after the current
 * machine has changed. The public methods run their work inside guarded, so callers get a plain
 * failure answer.
 */
#include "platform/sim/ports/display_port.h"

#include "platform/sim/description/escape_codes.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/ports/handle_table.h"
#include "seam/guarded.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace kt::sim {
namespace {

using platform::guarded;

struct DeviceContextEntry {
    std::shared_ptr<SimMachine> machine;
    uint32_t deviceIndex;
};

constexpr uint8_t kDeviceContextTag = 0xDC;

// Text that is too long is cut to leave a terminating zero: an 8-byte field keeps 7 characters.
// `fieldSize` must be at least 1, or the subtraction wraps round.
void copyField(char* field, size_t fieldSize, const std::string& text) {
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

// A walk over the display devices asks for index 0, 1, 2 ... in turn. Its
// thread reads the switches when the walk starts and keeps what they say for
// the rest of it, so a walk over many displays reads them once.
struct Walk {
    // Weak, so that a thread which stopped walking does not keep an old machine alive.
    std::weak_ptr<SimMachine> machine;
    uint32_t next = 0; // the index that continues the walk
    bool hidden = false;
};

bool adaptersHidden(const std::shared_ptr<SimMachine>& machine, uint32_t index) {
    thread_local Walk walk;
    // Asking for 0, 1, 2 reads the switches once, at 0. A jump to 5 reads them again and 6 then
    // continues from there; a different machine also starts afresh.
    if (index == 0 || index != walk.next || walk.machine.lock() != machine) {
        walk.machine = machine;
        walk.hidden = machine->switches().noAdapters != 0;
    }
    walk.next = index + 1;
    return walk.hidden;
}

class SimDisplayPort final : public platform::DisplayPort {
public:
    bool enumDisplayDevice(uint32_t index, platform::DisplayDevice& device) noexcept override {
        return guarded(false, [&] { return enumerate(index, device); });
    }

    // Device names compare without regard to case, as the system's do.
    platform::DeviceContext createDC(const char* deviceName) noexcept override {
        return guarded(platform::DeviceContext{}, [&] { return create(deviceName); });
    }

    void deleteDC(platform::DeviceContext dc) noexcept override {
        guarded([&] { contexts_.remove(dc); });
    }

    int32_t extEscape(platform::DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, void* out) noexcept override {
        // The failure answer depends on the escape code, so it is worked out before the call.
        return guarded(escapes::failureOf(code), [&] {
            const std::shared_ptr<DeviceContextEntry> entry = contexts_.find(dc);
            if (!entry)
                return 0; // what ExtEscape answers for a handle that is no device context
            return entry->machine->escape(entry->deviceIndex, code, inSize, in, outSize, out);
        });
    }

private:
    bool enumerate(uint32_t index, platform::DisplayDevice& device) {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const std::vector<DeviceDescription>& devices = machine->machine().devices;
        // The index is tested first, so the call past the last device, which ends a walk, reads no
        // switches and leaves the walk's state alone.
        if (index >= devices.size() || adaptersHidden(machine, index))
            return false;
        copyField(device.deviceName, sizeof device.deviceName, devices[index].deviceName);
        copyField(device.deviceString, sizeof device.deviceString, devices[index].deviceString);
        return true;
    }

    platform::DeviceContext create(const char* deviceName) {
        if (deviceName == nullptr)
            return nullptr;
        std::shared_ptr<SimMachine> machine = currentMachine();
        const Switches switches = machine->switches();
        if (switches.noAdapters != 0)
            return nullptr;
        const std::vector<DeviceDescription>& devices = machine->machine().devices;
        for (uint32_t i = 0; i < devices.size(); ++i)
            if (strcasecmp(devices[i].deviceName.c_str(), deviceName) == 0) {
                // Bit i refuses device i: a mask of 0x2 refuses only the second one. The mask has
                // 32 bits and a shift by 32 or more is undefined, so devices from index 32 on skip
                // the test.
                if (i < 32 && (switches.noDeviceContext & (1u << i)) != 0)
                    return nullptr;
                return contexts_.add(
                    std::make_shared<DeviceContextEntry>(DeviceContextEntry{machine, i}));
            }
        return nullptr;
    }

private:
    HandleTable<DeviceContextEntry> contexts_{kDeviceContextTag};
};

} // namespace

platform::DisplayPort& simDisplayPort() {
    static SimDisplayPort port;
    return port;
}

} // namespace kt::sim
