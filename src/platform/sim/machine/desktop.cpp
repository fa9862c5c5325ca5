/*
 * Answers queries for a display's modes and carries out mode changes, using the mode list in the
 * machine's description and the desktop entry in the shared driver state. Both calls find the
 * device by name, and the index found in the description also selects its entry in the shared
 * state. They then take the state lock and hold it until they return, so the switches, the current
 * mode and a change to it are handled as one step. A change goes into the shared state, where the
 * next query for the current mode finds it.
 */
#include "platform/sim/machine/desktop.h"

#include "platform/sim/driver/state_file.h"
#include "platform/sim/driver/timings.h"

#include <strings.h>

namespace kt::sim {
namespace {

namespace settings = platform::settings;

constexpr uint32_t kModeFields = settings::kFieldBitsPerPel | settings::kFieldPelsWidth |
                                 settings::kFieldPelsHeight | settings::kFieldDisplayFrequency;
constexpr uint32_t kRegistrySettings = 0xFFFFFFFE; // ENUM_REGISTRY_SETTINGS

// Device names compare without regard to case, as the system's do.
std::optional<uint32_t> deviceIndex(const Machine& machine, const char* deviceName) {
    if (deviceName == nullptr)
        return std::nullopt;
    for (uint32_t i = 0; i < machine.devices.size(); ++i)
        if (strcasecmp(machine.devices[i].deviceName.c_str(), deviceName) == 0)
            return i;
    return std::nullopt;
}

// Members not set here stay zero, and the position is not among the marked fields; a caller that
// knows a position adds both.
platform::DisplayModeRecord recordOf(uint32_t width, uint32_t height, uint32_t refresh,
                                     uint32_t bitsPerPel, uint16_t size) {
    platform::DisplayModeRecord record{};
    record.size = size;
    record.fields = kModeFields;
    record.pelsWidth = width;
    record.pelsHeight = height;
    record.displayFrequency = refresh;
    record.bitsPerPel = bitsPerPel;
    return record;
}

// A request matches a raw mode in every value its fields name.
bool matches(const DisplayMode& mode, const platform::DisplayModeRecord& request) {
    // A field the request does not name matches any mode, so a request with no fields set matches
    // every mode.
    const auto same = [&](uint32_t field, uint32_t wanted, uint32_t have) {
        return (request.fields & field) == 0 || wanted == have;
    };
    return same(settings::kFieldPelsWidth, request.pelsWidth, mode.width) &&
           same(settings::kFieldPelsHeight, request.pelsHeight, mode.height) &&
           same(settings::kFieldDisplayFrequency, request.displayFrequency, mode.refresh) &&
           same(settings::kFieldBitsPerPel, request.bitsPerPel, mode.bitsPerPel);
}

// The first match in list order wins. With 1920x1080 at 60 listed before 1920x1080 at 120, a
// request naming only width and height gets 60; one that also names 120 gets the second.
const DisplayMode* findMode(const DeviceDescription& device,
                            const platform::DisplayModeRecord& request) {
    for (const DisplayMode& mode : device.modes)
        if (matches(mode, request))
            return &mode;
    return nullptr;
}

bool hidden(const Switches& switches) {
    return switches.noAdapters != 0;
}

} // namespace

// A stored mode wins once a change has set it. Before that the answer is built from the
// description's currentMode, at position 0,0, and that index must lie inside the list. With an
// empty list the unset entry itself comes back, so callers must check `set`.
DesktopMode currentDesktopMode(const DeviceDescription& description, const DeviceState& state) {
    if (state.desktop.set != 0 || description.modes.empty())
        return state.desktop;
    const DisplayMode& mode = description.modes[description.currentMode];
    return {1, mode.width, mode.height, mode.refresh, mode.bitsPerPel, 0, 0, 0};
}

ModeAnswer enumDesktopMode(SimMachine& machine, const char* deviceName, uint32_t modeNumber,
                           uint16_t recordSize) {
    StateFile* file = machine.stateFile();
    const std::optional<uint32_t> index = deviceIndex(machine.machine(), deviceName);
    if (file == nullptr || !index)
        return {std::nullopt, settings::kErrorInvalidPrinterName};
    StateLock lock(*file);
    if (!lock.held())
        return {std::nullopt, settings::kErrorInvalidPrinterName};
    const SharedState* state = &file->shared();
    // Tested ahead of the hidden adapters and the record size, so the configured error is the one
    // reported when several of these apply.
    if (state->switches.settingsErrorActive != 0)
        return {std::nullopt, state->switches.settingsError};
    if (hidden(state->switches))
        return {std::nullopt, settings::kErrorInvalidPrinterName};
    if (recordSize != settings::kDisplayModeRecordSize)
        return {std::nullopt, settings::kErrorInvalidParameter};
    const DeviceDescription& device = machine.machine().devices[*index];
    // Both special numbers get the same answer, as no separate registry mode is kept. They must be
    // handled before the range check below, which would take them for numbers past the end.
    if (modeNumber == settings::kEnumCurrentSettings || modeNumber == kRegistrySettings) {
        const DesktopMode current = currentDesktopMode(device, state->devices[*index]);
        if (current.set == 0)
            return {std::nullopt, 0};
        platform::DisplayModeRecord record = recordOf(
            current.width, current.height, current.refresh, current.bitsPerPel, recordSize);
        record.fields |= settings::kFieldPosition;
        record.positionX = current.positionX;
        record.positionY = current.positionY;
        return {record, 0};
    }
    // Error 0 marks the end of the list rather than a failure: with three modes, 0 to 2 give
    // records and 3 ends the enumeration.
    if (modeNumber >= device.modes.size())
        return {std::nullopt, 0};
    const DisplayMode& mode = device.modes[modeNumber];
    return {recordOf(mode.width, mode.height, mode.refresh, mode.bitsPerPel, recordSize), 0};
}

int32_t changeDesktopMode(SimMachine& machine, const char* deviceName,
                          const platform::DisplayModeRecord& mode, uint32_t flags) {
    StateFile* file = machine.stateFile();
    const std::optional<uint32_t> index = deviceIndex(machine.machine(), deviceName);
    if (file == nullptr || !index || mode.size != settings::kDisplayModeRecordSize)
        return settings::kChangeBadParam;
    const uint32_t known = settings::kUpdateRegistry | settings::kTest | settings::kReset;
    if ((flags & ~known) != 0)
        return settings::kChangeBadFlags;
    StateLock lock(*file);
    if (!lock.held())
        return settings::kChangeFailed;
    SharedState* state = &file->shared();
    if (hidden(state->switches))
        return settings::kChangeBadParam;
    const DeviceDescription& device = machine.machine().devices[*index];
    const DisplayMode* found = findMode(device, mode);
    if (found == nullptr)
        return settings::kChangeBadMode;
    // A test is answered before the failure switch and the read-only check, so it can succeed
    // where the real change would fail.
    if ((flags & settings::kTest) != 0)
        return settings::kChangeSuccessful;
    // A read-only home answers reads but keeps its mode.
    if (state->switches.settingsChangeFails != 0 || !file->writable())
        return settings::kChangeFailed;
    DesktopMode& desktop = state->devices[*index].desktop;
    // Copied before `desktop`, a reference into the shared state, is overwritten. Going through
    // currentDesktopMode gives a first change the position 0,0 to keep when the request names
    // none.
    const DesktopMode before = currentDesktopMode(device, state->devices[*index]);
    const bool moved = (mode.fields & settings::kFieldPosition) != 0;
    // Values come from the listed mode, not the request, which may have left some out. The count
    // rises by one on each successful change, even to the mode already shown.
    desktop = {1,
               found->width,
               found->height,
               found->refresh,
               found->bitsPerPel,
               moved ? mode.positionX : before.positionX,
               moved ? mode.positionY : before.positionY,
               desktop.changes + 1};
    // A board's driver programs the timing of the new mode.
    if (device.kind == AdapterKind::Board)
        timingForMode(found->width, found->height, found->refresh,
                      state->devices[*index].board.currentTiming);
    return settings::kChangeSuccessful;
}

} // namespace kt::sim
