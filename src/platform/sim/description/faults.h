// Fault switches of the simulated machine, and their one-line text form,
// which the ktsim tool, machine.json and the tests share:
//
//   escape=CODE[:SUB]:fail       the escape answers its family's failure value
//                                without acting (SUB omitted: every subfunction)
//   escape=CODE[:SUB]:negative   the escape acts, then answers -1
//   path-no-nul                  the registry path answer has no NUL
//   registry=unreachable         registry opens, creates and sets fail
//   registry=readonly            registry writes fail, reads work
//   registry=unreachable:PATH    the same for the key PATH and every key below
//   registry=readonly:PATH       it only (PATH below HKEY_LOCAL_MACHINE)
//   no-adapters                  display device enumeration fails at index 0
//   no-dc=INDEX                  no device context can be made for the device
//                                of that index in machine.json
//   display-settings=error:N     every display settings enumeration fails, and
//                                the thread's last error is N
//   display-change=fail          applying a display mode change fails
//                                (DISP_CHANGE_FAILED); its test still passes
//   session=no-station           the process has no window station to remember
//   session=no-desktop           the thread has no desktop to remember
//   session=winsta0-denied       "WinSta0" cannot be opened
//   session=enter-station-refused  the process may not move to an opened station
//   session=no-input-desktop     the input desktop cannot be opened
//   session=enter-desktop-refused  the thread may not move to an opened desktop
//   shell=no-program-files       the Program Files folder cannot be determined
//   shell=no-cleanup-program     the cleanup program is not there to start
//   obx=absent                   the video-processor's driver does not open
//   obx=map-fail                 its map request fails
//   obx=unmap-fail               its unmap request fails
//   obx=status-drop:K            the configuration status bit drops when data
//                                byte K (from 0) arrives
//   obx=done-never               the configuration done bit is never set
//
// CODE and SUB are hexadecimal with 0x, or decimal; SUB may also be "*".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kt::sim {

enum class FaultKind : uint32_t {
    Escape,
    PathNoNul,
    RegistryUnreachable,
    RegistryReadOnly,
    NoAdapters,
    NoDeviceContext,
    DisplaySettingsError,
    DisplayChangeFail,
    NoWindowStation,
    NoThreadDesktop,
    InteractiveStationDenied,
    EnterStationRefused,
    NoInputDesktop,
    EnterDesktopRefused,
    NoProgramFiles,
    NoCleanupProgram,
    ObxAbsent,
    ObxMapFails,
    ObxUnmapFails,
    ObxStatusDrop,
    ObxDoneNever,
};

enum class EscapeAction : uint32_t {
    Fail = 1,     // answer the family's failure value, change nothing
    Negative = 2, // act, then answer -1
};

struct FaultSpec {
    FaultKind kind = FaultKind::Escape;
    int32_t code = 0; // escape faults only
    bool everySubfunction = true;
    uint32_t subfunction = 0; // when !everySubfunction
    EscapeAction action = EscapeAction::Fail;
    uint32_t lastError = 0; // display-settings faults only
    uint32_t device = 0;    // NoDeviceContext only: the device's index
    std::string keyPath{};  // registry faults: empty for the whole registry
    uint32_t byteIndex = 0; // obx=status-drop only

    bool operator==(const FaultSpec&) const = default;
};

// Parses one fault; on error returns nothing and says why in `error`.
std::optional<FaultSpec> parseFaultSpec(std::string_view text, std::string& error);

// The canonical text form, which parseFaultSpec reads back.
std::string formatFaultSpec(const FaultSpec& fault);

// Hexadecimal with 0x (upper-case digits) or decimal; false when malformed.
bool parseNumber(std::string_view text, uint32_t& value);
std::string hexText(uint32_t value);

} // namespace kt::sim
