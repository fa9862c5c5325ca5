/*
 * Converts between the program's DisplayModeRecord and the system's DEVMODEA when reading or
 * changing display modes. Both directions carry the same set of fields, so a field added to one
 * has to be added to the other.
 */
#include <windows.h>

#include "platform/win32/backend_win32.h"

namespace kt::platform::win32 {
namespace {

// Flags, mode numbers and field masks are passed through untranslated, so the program's constants
// must equal the system's; a mismatch stops the build here.
static_assert(sizeof(DEVMODEA) == settings::kDisplayModeRecordSize);
static_assert(ENUM_CURRENT_SETTINGS == settings::kEnumCurrentSettings);
static_assert(EDS_RAWMODE == settings::kRawMode);
static_assert(DM_POSITION == settings::kFieldPosition &&
              DM_BITSPERPEL == settings::kFieldBitsPerPel &&
              DM_PELSWIDTH == settings::kFieldPelsWidth &&
              DM_PELSHEIGHT == settings::kFieldPelsHeight &&
              DM_DISPLAYFREQUENCY == settings::kFieldDisplayFrequency);
static_assert(CDS_UPDATEREGISTRY == settings::kUpdateRegistry && CDS_TEST == settings::kTest &&
              CDS_RESET == settings::kReset);

// The system's record with our fields in it and every other byte 0.
DEVMODEA systemRecord(const DisplayModeRecord& mode) {
    DEVMODEA record{};
    record.dmSize = mode.size;
    record.dmDriverExtra = mode.driverExtra;
    // dmFields tells the system which of the members below to use; those without their bit are
    // ignored.
    record.dmFields = mode.fields;
    record.dmPosition.x = mode.positionX;
    record.dmPosition.y = mode.positionY;
    record.dmBitsPerPel = mode.bitsPerPel;
    record.dmPelsWidth = mode.pelsWidth;
    record.dmPelsHeight = mode.pelsHeight;
    record.dmDisplayFrequency = mode.displayFrequency;
    return record;
}

} // namespace

bool Win32DisplaySettings::enumDisplaySettings(const char* deviceName, uint32_t modeNumber,
                                               DisplayModeRecord& mode, uint32_t flags) noexcept {
    DEVMODEA record{};
    // The system reads dmSize and dmDriverExtra to learn the record's layout, so they are set
    // before the call.
    record.dmSize = mode.size;
    record.dmDriverExtra = mode.driverExtra;
    // On failure the caller's mode is left untouched.
    if (!EnumDisplaySettingsExA(deviceName, modeNumber, &record, flags))
        return false;
    mode.fields = record.dmFields;
    mode.positionX = record.dmPosition.x;
    mode.positionY = record.dmPosition.y;
    mode.bitsPerPel = record.dmBitsPerPel;
    mode.pelsWidth = record.dmPelsWidth;
    mode.pelsHeight = record.dmPelsHeight;
    mode.displayFrequency = record.dmDisplayFrequency;
    return true;
}

int32_t Win32DisplaySettings::changeDisplaySettings(const char* deviceName,
                                                    const DisplayModeRecord& mode,
                                                    uint32_t flags) noexcept {
    // The system call takes a pointer to non-const, so it gets a local copy.
    DEVMODEA record = systemRecord(mode);
    // Returns the system's DISP_CHANGE code, where 0 is success and negative values are failures.
    return ChangeDisplaySettingsExA(deviceName, &record, nullptr, flags, nullptr);
}

uint32_t Win32DisplaySettings::lastError() noexcept {
    return GetLastError();
}

} // namespace kt::platform::win32
