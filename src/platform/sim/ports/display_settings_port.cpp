#include "platform/sim/ports/display_settings_port.h"

#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/desktop.h"

namespace kt::sim {
namespace {

// Each thread has its own last error, as on the system.
thread_local uint32_t tLastError = 0;

class SimDisplaySettingsPort final : public platform::DisplaySettingsPort {
public:
    bool enumDisplaySettings(const char* deviceName, uint32_t modeNumber,
                             platform::DisplayModeRecord& mode, uint32_t /*flags*/) override {
        // The sim keeps only raw modes, so every enumeration lists them all.
        const ModeAnswer answer =
            enumDesktopMode(*currentMachine(), deviceName, modeNumber, mode.size);
        if (!answer.mode) {
            tLastError = answer.lastError;
            return false;
        }
        const uint16_t driverExtra = mode.driverExtra;
        mode = *answer.mode;
        mode.driverExtra = driverExtra;
        return true;
    }

    int32_t changeDisplaySettings(const char* deviceName, const platform::DisplayModeRecord& mode,
                                  uint32_t flags) override {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const int32_t result = changeDesktopMode(*machine, deviceName, mode, flags);
        machine->traceEvent("display", {{"op", "change"},
                                        {"device", deviceName != nullptr ? deviceName : ""},
                                        {"flags", flags},
                                        {"fields", mode.fields},
                                        {"width", mode.pelsWidth},
                                        {"height", mode.pelsHeight},
                                        {"bitsPerPel", mode.bitsPerPel},
                                        {"frequency", mode.displayFrequency},
                                        {"x", mode.positionX},
                                        {"y", mode.positionY},
                                        {"result", result}});
        return result;
    }

    uint32_t lastError() override { return tLastError; }
};

} // namespace

platform::DisplaySettingsPort& simDisplaySettingsPort() {
    static SimDisplaySettingsPort port;
    return port;
}

} // namespace kt::sim
