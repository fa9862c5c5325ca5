/*
 * Serves display enumeration and device contexts from the current simulated machine. A caller
 * lists adapters by index, opens one by name to get a handle, sends escapes through that handle
 * and deletes it at the end. The handle table is the only state kept here; each entry pins the
 * machine it was opened on, so later escapes go to that machine even if another has become
 * current.
 */
#include "platform/sim/display_port.h"

#include "platform/sim/current_machine.h"
#include "platform/sim/escape_codes.h"
#include "platform/sim/handle_table.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace kt::sim {
namespace {

// The index counts into this machine's own device list, so the two are kept together.
struct DeviceContextEntry {
    std::shared_ptr<SimMachine> machine;
    uint32_t deviceIndex;
};

constexpr uint8_t kDeviceContextTag = 0xDC;

// Cuts text that is too long and always leaves a closing NUL: a 40-character name in a 32-byte
// field keeps 31. The field must have at least one byte, or `fieldSize - 1` wraps.
void copyField(char* field, size_t fieldSize, const std::string& text) {
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

bool adaptersHidden(SimMachine& machine) {
    return machine.switches().noAdapters != 0;
}

class SimDisplayPort final : public platform::DisplayPort {
public:
    bool enumDisplayDevice(uint32_t index, platform::DisplayDevice& device) override {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const std::vector<DeviceDescription>& devices = machine->machine().devices;
        // An index past the end ends a caller's enumeration; hidden adapters look like an empty
        // list. `device` is left untouched in both cases.
        if (index >= devices.size() || adaptersHidden(*machine))
            return false;
        copyField(device.deviceName, sizeof device.deviceName, devices[index].deviceName);
        copyField(device.deviceString, sizeof device.deviceString, devices[index].deviceString);
        return true;
    }

    // Device names compare without regard to case, as the system's do.
    platform::DeviceContext createDC(const char* deviceName) override {
        if (deviceName == nullptr)
            return nullptr;
        std::shared_ptr<SimMachine> machine = currentMachine();
        if (adaptersHidden(*machine))
            return nullptr;
        const std::vector<DeviceDescription>& devices = machine->machine().devices;
        for (uint32_t i = 0; i < devices.size(); ++i)
            if (strcasecmp(devices[i].deviceName.c_str(), deviceName) == 0)
                return contexts_.add(
                    std::make_shared<DeviceContextEntry>(DeviceContextEntry{machine, i}));
        return nullptr;
    }

    void deleteDC(platform::DeviceContext dc) override { contexts_.remove(dc); }

    int32_t extEscape(platform::DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, void* out) override {
        // This reference keeps the entry and its machine alive until the escape returns, even if
        // the handle is deleted meanwhile.
        const std::shared_ptr<DeviceContextEntry> entry = contexts_.find(dc);
        if (!entry)
            return 0; // what ExtEscape answers for a handle that is no device context
        return entry->machine->escape(entry->deviceIndex, code, inSize, in, outSize, out);
    }

private:
    HandleTable<DeviceContextEntry> contexts_{kDeviceContextTag};
};

} // namespace

// Built on the first call and shared by every caller, so a handle from one works for another.
platform::DisplayPort& simDisplayPort() {
    static SimDisplayPort port;
    return port;
}

} // namespace kt::sim
