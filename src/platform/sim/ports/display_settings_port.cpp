#include "platform/sim/ports/display_settings_port.h"

#include "platform/sim/machine/current_machine.h"
#include "platform/sim/machine/desktop.h"
#include "seam/guarded.h"

namespace kt::sim {
namespace {

// Each thread has its own last error, as on the system.
thread_local uint32_t tLastError = 0;

class SimDisplaySettingsPort final : public platform::DisplaySettingsPort {
public:
    // A failure inside the sim answers as the system does when it runs out
    // of memory.
    bool enumDisplaySettings(const char* deviceName, uint32_t modeNumber,
                             platform::DisplayModeRecord& mode,
                             uint32_t /*flags*/) noexcept override {
        const auto outOfMemory = []() noexcept {
            tLastError = platform::settings::kErrorNotEnoughMemory;
            return false;
        };
        return platform::guardedOr(outOfMemory,
                                   [&] { return enumerate(deviceName, modeNumber, mode); });
    }

    int32_t changeDisplaySettings(const char* deviceName, const platform::DisplayModeRecord& mode,
                                  uint32_t flags) noexcept override {
        return platform::guarded(platform::settings::kChangeFailed,
                                 [&] { return change(deviceName, mode, flags); });
    }

    uint32_t lastError() noexcept override { return tLastError; }

private:
    static bool enumerate(const char* deviceName, uint32_t modeNumber,
                          platform::DisplayModeRecord& mode) {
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

    static int32_t change(const char* deviceName, const platform::DisplayModeRecord& mode,
                          uint32_t flags) {
        const std::shared_ptr<SimMachine> machine = currentMachine();
        const int32_t result = changeDesktopMode(*machine, deviceName, mode, flags);
        // The change is made: a trace line that cannot be written must not
        // turn it into a failure. (A JSON object's destructor allocates, so
        // none is built with the trace off.)
        if (machine->switches().trace == 0)
            return result;
        platform::guarded([&] {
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
        });
        return result;
    }
};

} // namespace

platform::DisplaySettingsPort& simDisplaySettingsPort() {
    static SimDisplaySettingsPort port;
    return port;
}

} // namespace kt::sim
