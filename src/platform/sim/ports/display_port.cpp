#include "platform/sim/ports/display_port.h"

#include "platform/sim/description/escape_codes.h"
#include "platform/sim/machine/current_machine.h"
#include "platform/sim/ports/handle_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace kt::sim {
namespace {

struct DeviceContextEntry {
    std::shared_ptr<SimMachine> machine;
    uint32_t deviceIndex;
};

constexpr uint8_t kDeviceContextTag = 0xDC;

void copyField(char* field, size_t fieldSize, const std::string& text) {
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

// A walk over the display devices asks for index 0, 1, 2 ... in turn. Its
// thread reads the switches when the walk starts and keeps what they say for
// the rest of it, so a walk over many displays reads them once.
struct Walk {
    std::weak_ptr<SimMachine> machine;
    uint32_t next = 0; // the index that continues the walk
    bool hidden = false;
};

bool adaptersHidden(const std::shared_ptr<SimMachine>& machine, uint32_t index) {
    thread_local Walk walk;
    if (index == 0 || index != walk.next || walk.machine.lock() != machine) {
        walk.machine = machine;
        walk.hidden = machine->switches().noAdapters != 0;
    }
    walk.next = index + 1;
    return walk.hidden;
}

// The port's functions are the system's: nothing may throw out of them, so
// a failure inside the sim (out of memory, say) answers as the call fails.
template <typename Call, typename Result> Result guarded(Call&& call, Result failed) noexcept {
    try {
        return call();
    } catch (...) {
        return failed;
    }
}

class SimDisplayPort final : public platform::DisplayPort {
public:
    bool enumDisplayDevice(uint32_t index, platform::DisplayDevice& device) override {
        return guarded([&] { return enumerate(index, device); }, false);
    }

    // Device names compare without regard to case, as the system's do.
    platform::DeviceContext createDC(const char* deviceName) override {
        return guarded([&] { return create(deviceName); }, platform::DeviceContext{});
    }

    void deleteDC(platform::DeviceContext dc) override {
        guarded([&] { return contexts_.remove(dc) != nullptr; }, false);
    }

    int32_t extEscape(platform::DeviceContext dc, int32_t code, int32_t inSize, const void* in,
                      int32_t outSize, void* out) override {
        return guarded(
            [&] {
                const std::shared_ptr<DeviceContextEntry> entry = contexts_.find(dc);
                if (!entry)
                    return 0; // what ExtEscape answers for a handle that is no device context
                return entry->machine->escape(entry->deviceIndex, code, inSize, in, outSize, out);
            },
            escapes::failureOf(code));
    }

private:
    bool enumerate(uint32_t index, platform::DisplayDevice& device) {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const std::vector<DeviceDescription>& devices = machine->machine().devices;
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
