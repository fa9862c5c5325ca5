/*
 * Turns one device's synchronisation registers into ordered JSON. syncStateJson reads the board's
 * registers, passes the mode numbers through named() to pair them with text from the tables below,
 * and lets operationJson describe the last DCM and FIFO operations. cableJson instead asks
 * alignmentOnCable how the board stands on its bus and reports that. Both only read the state they
 * are given, and JSON null stands for having nothing to report.
 */
#include "platform/sim/admin/sync_state.h"

#include "platform/sim/description/faults.h"
#include "platform/sim/driver/sync_bus.h"
#include "platform/sim/machine/trace.h"
#include "seam/escape_codes.h"

#include <span>
#include <string_view>

namespace kt::sim {
namespace {

using Json = nlohmann::ordered_json;
using platform::escape::DirectEscape;

// Each entry's position is the register value it names, so entries must keep their places: genlock
// mode 1 is "master". cableJson indexes this table without a bounds check, so every mode for which
// alignmentOnCable gives a state needs an entry here.
constexpr std::string_view kGenlockModes[] = {"slave", "master", "slave external"};
constexpr std::string_view kGenlockMethods[] = {"", "method 1", "method 2"};
constexpr std::string_view kChanlockModes[] = {"disable", "master RTK", "master", "slave", "end"};
constexpr std::string_view kChanlockTests[] = {"enable 0", "enable 1", "disable"};
constexpr std::string_view kSyncModes[] = {"sync on green", "composite", "separate"};

// The value and, when it has one, its name.
Json named(uint32_t value, std::span<const std::string_view> names) {
    Json json{{"value", value}};
    // A value beyond the table, or one with an empty name, keeps its bare number, so no register
    // value is hidden: sync mode 1 gives {"value": 1, "name": "composite"}, sync mode 7 only
    // {"value": 7}.
    if (value < names.size() && !names[value].empty())
        json["name"] = names[value];
    return json;
}

struct DirectName {
    DirectEscape code;
    std::string_view name;
};

// An escape without a row here still shows by number, since operationJson adds "operation" only on
// a match.
constexpr DirectName kDirectNames[] = {
    {DirectEscape::ResetMasterDCMs, "reset master DCMs"},
    {DirectEscape::SetMasterDCMsInput, "set master DCMs input"},
    {DirectEscape::SetMasterDCMsAnalog, "set master DCMs analog"},
    {DirectEscape::SetMasterDCMsDualLink, "set master DCMs dual link"},
    {DirectEscape::SetMasterDCMsHighSingleLink, "set master DCMs high single link"},
    {DirectEscape::ResetSlaveDCMs, "reset slave DCMs"},
    {DirectEscape::SetSlaveDCMsInput, "set slave DCMs input"},
    {DirectEscape::SetSlaveDCMsAnalog, "set slave DCMs analog"},
    {DirectEscape::SetSlaveDCMsDigital, "set slave DCMs digital"},
    {DirectEscape::SetSlaveDCMsTertiary, "set slave DCMs tertiary"},
    {DirectEscape::ResetMasterFifo, "reset master FIFO"},
    {DirectEscape::ResetSlaveFifo, "reset slave FIFO"},
};

// Null while the driver has carried out none.
Json operationJson(const DirectOperation& last) {
    if (last.code == 0)
        return nullptr;
    Json json{{"escape", last.code}};
    for (const DirectName& row : kDirectNames)
        if (platform::escape::wireValue(row.code) == last.code)
            json["operation"] = row.name;
    // A stored 0xFFFFFFFF prints as -1.
    json["value"] = int32_t(last.value); // the DCM values are signed
    json["count"] = last.count;
    json["at"] = utcTimeText(last.unixSeconds);
    return json;
}

} // namespace

// Readers see the members in the order written here, as ordered_json keeps insertion order. Of
// chanlockMode only entry 0 is reported.
Json syncStateJson(const DeviceState& device) {
    const BoardRegisters& board = device.board;
    return Json{
        {"genlockMode", named(board.genlockMode, kGenlockModes)},
        {"genlockMethod", named(board.genlockMethod, kGenlockMethods)},
        {"chanlockMode", named(board.chanlockMode[0], kChanlockModes)},
        {"chanlockTestMode", named(board.chanlockTestMode, kChanlockTests)},
        {"swapInterval", board.swapInterval},
        {"swapTimeout", board.swapTimeout},
        {"videoDelay", {{"primary", board.videoDelay[0]}, {"secondary", board.videoDelay[1]}}},
        {"syncMode", named(board.syncMode, kSyncModes)},
        {"verticalSyncAlignStatus", int32_t(board.verticalSyncAlignStatus)},
        {"lastDcmOperation", operationJson(device.direct.lastDcm)},
        {"lastFifoOperation", operationJson(device.direct.lastFifo)},
    };
}

Json cableJson(const std::optional<SyncBusDescription>& bus, const std::string& deviceName,
               const DeviceState& device) {
    if (!bus)
        return nullptr;
    const std::optional<SyncState> state = alignmentOnCable(*bus, deviceName, device.board);
    if (!state)
        return nullptr;
    return Json{{"bus", bus->path},
                {"member", bus->member},
                {"role", kGenlockModes[device.board.genlockMode]},
                {"state", syncStateName(*state)},
                {"status", uint32_t(*state)}};
}

} // namespace kt::sim
