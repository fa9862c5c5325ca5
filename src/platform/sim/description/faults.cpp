/*
 * Converts a single fault between its one-line text and a FaultSpec, in both directions. Parsing
 * tries the fixed names first, then the registry names followed by a key path, then the prefixes
 * that carry a number, and last the escape form; formatting picks its branch by the fault's kind
 * and uses the same tables. A parse that fails returns nothing and leaves the reason in the
 * caller's string. parseNumber and hexText also serve the reader and writer of the machine
 * description.
 */
#include "platform/sim/description/faults.h"

#include "platform/sim/registry/registry_names.h"

#include "platform/sim/description/escape_codes.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace kt::sim {
namespace {

struct NamedFault {
    std::string_view text;
    FaultKind kind;
};

// A kind with a row here needs no further code: parseFaultSpec matches the text whole and
// formatFaultSpec finds the row by its kind. Kinds that carry a number or an escape code have no
// row and need a branch in both functions.
constexpr NamedFault kNamedFaults[] = {
    {"path-no-nul", FaultKind::PathNoNul},
    {"registry=unreachable", FaultKind::RegistryUnreachable},
    {"registry=readonly", FaultKind::RegistryReadOnly},
    {"no-adapters", FaultKind::NoAdapters},
    {"display-change=fail", FaultKind::DisplayChangeFail},
    {"session=no-station", FaultKind::NoWindowStation},
    {"session=no-desktop", FaultKind::NoThreadDesktop},
    {"session=winsta0-denied", FaultKind::InteractiveStationDenied},
    {"session=enter-station-refused", FaultKind::EnterStationRefused},
    {"session=no-input-desktop", FaultKind::NoInputDesktop},
    {"session=enter-desktop-refused", FaultKind::EnterDesktopRefused},
    {"shell=no-program-files", FaultKind::NoProgramFiles},
    {"shell=no-cleanup-program", FaultKind::NoCleanupProgram},
    {"obx=absent", FaultKind::ObxAbsent},
    {"obx=map-fail", FaultKind::ObxMapFails},
    {"obx=unmap-fail", FaultKind::ObxUnmapFails},
    {"obx=done-never", FaultKind::ObxDoneNever},
};

constexpr std::string_view kSettingsErrorPrefix = "display-settings=error:";
constexpr std::string_view kStatusDropPrefix = "obx=status-drop:";

struct NamedAction {
    std::string_view text;
    EscapeAction action;
};

constexpr NamedAction kActions[] = {
    {"fail", EscapeAction::Fail},
    {"negative", EscapeAction::Negative},
};

// Cuts at every colon and keeps empty parts, so "0x7306::fail" gives three parts and an empty text
// gives one. The parts point into `text` and must not outlive it.
std::vector<std::string_view> splitColons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        // Without a further colon the length is npos minus start, which substr cuts down to what
        // is left.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos)
            return parts;
        start = colon + 1;
    }
}

std::optional<EscapeAction> parseAction(std::string_view text) {
    for (const NamedAction& named : kActions)
        if (named.text == text)
            return named.action;
    return std::nullopt;
}

// `body` is what follows "escape=". Two parts are code and action; with three, the subfunction
// stands between them.
std::optional<FaultSpec> parseEscapeFault(std::string_view body, std::string& error) {
    const std::vector<std::string_view> parts = splitColons(body);
    if (parts.size() < 2 || parts.size() > 3) {
        error = "expected escape=CODE[:SUB]:fail|negative";
        return std::nullopt;
    }
    FaultSpec fault;
    uint32_t code = 0;
    if (!parseNumber(parts[0], code) || !escapes::isKnown(int32_t(code))) {
        error = "unknown escape code '" + std::string(parts[0]) +
                "' (the driver answers 0x7306, 0x6000060 and 0x600003A to 0x6000047)";
        return std::nullopt;
    }
    fault.code = int32_t(code);
    // "*" needs no work, since everySubfunction is already true. It is accepted even for a code
    // without subfunctions, and formatFaultSpec leaves it out.
    if (parts.size() == 3 && parts[1] != "*") {
        if (!escapes::hasSubfunction(fault.code)) {
            error = "escape " + hexText(code) + " has no subfunction";
            return std::nullopt;
        }
        if (!parseNumber(parts[1], fault.subfunction)) {
            error = "malformed subfunction '" + std::string(parts[1]) + "'";
            return std::nullopt;
        }
        fault.everySubfunction = false;
    }
    const std::optional<EscapeAction> action = parseAction(parts.back());
    if (!action) {
        error = "unknown action '" + std::string(parts.back()) + "' (fail or negative)";
        return std::nullopt;
    }
    fault.action = *action;
    return fault;
}

bool isRegistryFault(FaultKind kind) {
    return kind == FaultKind::RegistryUnreachable || kind == FaultKind::RegistryReadOnly;
}

// A registry fault for one key and the keys below it. One trailing backslash
// is dropped, as the registry ignores it.
std::optional<FaultSpec> parseScopedRegistryFault(FaultKind kind, std::string_view path,
                                                  std::string& error) {
    path = withoutRootKey(path);
    if (path.ends_with('\\'))
        path.remove_suffix(1);
    // An empty path has to be refused: an empty keyPath stands for the whole registry, so a fault
    // meant for one key would widen to all of them.
    if (path.empty() || path.starts_with('\\') || path.find("\\\\") != std::string_view::npos) {
        error = "malformed key path '" + std::string(path) +
                "' (a key below HKEY_LOCAL_MACHINE, e.g. SYSTEM\\CurrentControlSet)";
        return std::nullopt;
    }
    FaultSpec fault{kind};
    fault.keyPath = std::string(path);
    return fault;
}

} // namespace

// Accepts the whole text or nothing: from_chars takes no sign for an unsigned value and no leading
// space, and reports anything above 4294967295 as out of range. `value` may change even when the
// result is false, as "12x" stores 12 before the trailing x is noticed.
bool parseNumber(std::string_view text, uint32_t& value) {
    int base = 10;
    // from_chars does not read a 0x prefix, so it is removed here. A bare "0x" is too short to
    // count as one: it is read as decimal, stops at the x and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

std::string hexText(uint32_t value) {
    // The longest text, "0xFFFFFFFF", takes 11 bytes with its NUL.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::optional<FaultSpec> parseFaultSpec(std::string_view text, std::string& error) {
    for (const NamedFault& named : kNamedFaults)
        if (named.text == text)
            return FaultSpec{named.kind};
    // The colon has to follow the name directly, so "registry=readonlyx" goes on to the
    // unknown-fault message instead of being taken for a scoped fault.
    for (const NamedFault& named : kNamedFaults)
        if (isRegistryFault(named.kind) && text.starts_with(named.text) &&
            text.substr(named.text.size()).starts_with(':'))
            return parseScopedRegistryFault(named.kind, text.substr(named.text.size() + 1), error);
    if (text.substr(0, kSettingsErrorPrefix.size()) == kSettingsErrorPrefix) {
        FaultSpec fault{FaultKind::DisplaySettingsError};
        if (parseNumber(text.substr(kSettingsErrorPrefix.size()), fault.lastError))
            return fault;
        error = "expected display-settings=error:N with N a last error number";
        return std::nullopt;
    }
    if (text.substr(0, kStatusDropPrefix.size()) == kStatusDropPrefix) {
        FaultSpec fault{FaultKind::ObxStatusDrop};
        if (parseNumber(text.substr(kStatusDropPrefix.size()), fault.byteIndex))
            return fault;
        error = "expected obx=status-drop:K with K the data byte's number (from 0)";
        return std::nullopt;
    }
    constexpr std::string_view kNoDeviceContextPrefix = "no-dc=";
    if (text.starts_with(kNoDeviceContextPrefix)) {
        FaultSpec fault{FaultKind::NoDeviceContext};
        if (parseNumber(text.substr(kNoDeviceContextPrefix.size()), fault.device) &&
            fault.device < 16)
            return fault;
        error = "expected no-dc=INDEX with the index of a device (0 to 15)";
        return std::nullopt;
    }
    constexpr std::string_view kEscapePrefix = "escape=";
    if (text.substr(0, kEscapePrefix.size()) == kEscapePrefix)
        return parseEscapeFault(text.substr(kEscapePrefix.size()), error);
    error = "unknown fault '" + std::string(text) +
            "' (escape=CODE[:SUB]:fail|negative, path-no-nul, registry=unreachable[:PATH], "
            "registry=readonly[:PATH], no-adapters, no-dc=INDEX, display-settings=error:N, "
            "display-change=fail, session=no-station|no-desktop|winsta0-denied|"
            "enter-station-refused|no-input-desktop|enter-desktop-refused, "
            "shell=no-program-files|no-cleanup-program, obx=absent, obx=map-fail, "
            "obx=unmap-fail, obx=status-drop:K, obx=done-never)";
    return std::nullopt;
}

// Codes come out in one spelling whatever was read: "escape=29446:fail" returns as
// "escape=0x7306:fail". The error number, byte index and device index are written in decimal.
std::string formatFaultSpec(const FaultSpec& fault) {
    for (const NamedFault& named : kNamedFaults)
        if (named.kind == fault.kind)
            return fault.keyPath.empty() ? std::string(named.text)
                                         : std::string(named.text) + ":" + fault.keyPath;
    if (fault.kind == FaultKind::DisplaySettingsError)
        return std::string(kSettingsErrorPrefix) + std::to_string(fault.lastError);
    if (fault.kind == FaultKind::ObxStatusDrop)
        return std::string(kStatusDropPrefix) + std::to_string(fault.byteIndex);
    if (fault.kind == FaultKind::NoDeviceContext)
        return "no-dc=" + std::to_string(fault.device);
    // Whatever kind gets this far is written as an escape, so a new kind without a table row or a
    // branch above would come out as a false escape text.
    std::string text = "escape=" + hexText(uint32_t(fault.code)) + ":";
    if (!fault.everySubfunction)
        text += hexText(fault.subfunction) + ":";
    for (const NamedAction& named : kActions)
        if (named.action == fault.action)
            text += named.text;
    return text;
}

} // namespace kt::sim
