/*
 * Turns the description and state of a simulated display device into JSON, and parts of it into
 * short text. displayJson is the widest view: it gives an adapter's identity and desktop, and for
 * a board adds boardJson, which gathers the timing, gamma, composition, sensor and register
 * blocks. Several of those blocks can also be asked for on their own. timingJson and timingText
 * both take their frame rate from refreshOf, so the two agree. switchedOn reads the same registers
 * but lists only the settings that are not at their off value. Everything works on const input and
 * keeps nothing between calls.
 */
#include "machine_view.h"

#include "platform/sim/admin/sync_state.h"
#include "platform/sim/driver/thermal.h"
#include "platform/sim/machine/desktop.h"

#include <cstdio>
#include <iterator>

namespace ktsim::view {
namespace {

// The order is that of the timing words themselves: refreshOf reads words 0, 4 and 9 and
// timingText words 0, 1 and 6, so a name must not move without its word.
constexpr std::string_view kTimingNames[sim::kTimingWords] = {
    "pixelClockKhz", "hDisplay",   "hSyncStart", "hSyncWidth", "hTotal",   "hPolarity",
    "vDisplay",      "vSyncStart", "vSyncWidth", "vTotal",     "vPolarity"};

// In this table and those below, the index is the register value, so the order of the entries
// carries meaning.
constexpr std::string_view kOutputNames[sim::kOutputs] = {"primary", "secondary"};
constexpr std::string_view kSpatialTilingModes[] = {"disable", "enable", "enable scissor"};
// The values in use are 0, 2 and 4. The empty entries hold places 1 and 3, and switchedOn prints
// such a value as its number.
constexpr std::string_view kSupertilingModes[] = {"disable", "", "2x", "", "4x"};
// Here off is the last entry, not the first: 0 is "half half", a working mode.
constexpr std::string_view kMultiMsaaModes[] = {"half half", "quarter half", "half all",
                                                "quarter all", "disable"};
constexpr std::string_view kEnhancedVideoModes[] = {"disabled",      "multisystem stereo",
                                                    "duo",           "passive stereo",
                                                    "active stereo", "duo active stereo"};
constexpr std::string_view kSensorModes[] = {"disable", "8 bit", "16 bit", "16 bit multisample"};
constexpr std::string_view kChanlockModes[] = {"disable", "master RTK", "master", "slave", "end"};

// Must stay the index of "disable" in kMultiMsaaModes, as switchedOn compares against it.
constexpr uint32_t kMultiMsaaOff = 4;

// The frame rate exactly, and rounded by its first decimal as the library
// reports it (the products wrap at 32 bits as the driver's words do).
struct Refresh {
    double exact;
    uint32_t rounded;
};

// Pixels per second divided by pixels per frame. A clock of 148352 kHz with totals of 2200 and
// 1125 gives 148352000 / 2475000, about 59.94 Hz; tenths is 599, its last digit 9 rounds up, and
// the result is 60.
Refresh refreshOf(const uint32_t (&words)[sim::kTimingWords]) {
    // The clock is in kHz, hence the 1000. Above 4294967 kHz the product wraps; a wider type here
    // would break the match with the driver.
    const uint32_t perSecond = words[0] * 1000u;
    const uint32_t perFrame = words[4] * words[9];
    // Covers a timing that was never filled in, and also totals whose product wraps to zero, such
    // as 65536 by 65536. The rate is then 0 instead of a division by zero.
    if (perFrame == 0)
        return {0.0, 0};
    const double exact = double(perSecond) / perFrame;
    const uint64_t tenths = uint64_t(exact * 10.0);
    return {exact, uint32_t(uint64_t(exact) + (tenths % 10 >= 5 ? 1 : 0))};
}

// The pointer carries no length, so the caller must pass a count no larger than its array.
Json wordsJson(const uint32_t* words, size_t count) {
    return std::vector<uint32_t>(words, words + count);
}

Json modeJson(const sim::DisplayMode& mode) {
    return Json{{"width", mode.width},
                {"height", mode.height},
                {"refreshHz", mode.refresh},
                {"bitsPerPel", mode.bitsPerPel}};
}

// Row 0 is the master and row 1 the slave.
Json lm80Json(const sim::DirectRegisters& direct) {
    return Json{{"master", wordsJson(direct.lm80[0], sim::kLm80Registers)},
                {"slave", wordsJson(direct.lm80[1], sim::kLm80Registers)}};
}

Json dcmJson(const sim::DirectRegisters& direct) {
    // The first two values have the same names on both chips and the last two do not, so the
    // caller passes those. The words are stored unsigned but shown signed: 0xFFFFFFFF comes out as
    // -1.
    const auto dcm = [](const uint32_t(&values)[4], std::string_view third,
                        std::string_view fourth) {
        Json json{{"input", int32_t(values[0])}, {"analog", int32_t(values[1])}};
        json[std::string(third)] = int32_t(values[2]);
        json[std::string(fourth)] = int32_t(values[3]);
        return json;
    };
    return Json{{"master", dcm(direct.masterDcm, "dualLink", "highSingleLink")},
                {"slave", dcm(direct.slaveDcm, "digital", "tertiary")},
                {"masterDcmResets", direct.masterDcmResets},
                {"slaveDcmResets", direct.slaveDcmResets},
                {"masterFifoResets", direct.masterFifoResets},
                {"slaveFifoResets", direct.slaveFifoResets}};
}

Json videoModesJson(const sim::BoardRegisters& board) {
    Json custom = Json::array();
    // The count is a stored value of its own, so it is capped at the capacity to keep the loop
    // inside customModes. A count of 0 gives an empty array.
    for (uint32_t i = 0; i < std::min(board.customModeCount, sim::kCustomModeCapacity); ++i)
        custom.push_back(timingJson(board.customModes[i]));
    return Json{{"enhancedVideoMode", namedValue(board.enhancedVideoMode, kEnhancedVideoModes)},
                {"preSetModeDynamic", wordsJson(board.preSetModeDynamic, 4)},
                {"setModeDynamic", board.setModeDynamic},
                {"customModes", custom}};
}

// The subfunctions no library function sends: what the driver keeps of them.
Json unusedSubfunctionsJson(const sim::BoardRegisters& board) {
    return Json{{"subfunction15Calls", board.subfunction15Calls},
                {"subfunction16Calls", board.subfunction16Calls},
                {"subfunction17Value", board.subfunction17Value},
                {"subfunction3CValue", board.subfunction3CValue}};
}

// Called only for adapters of kind Board. The seconds powered on matter to the sensor block alone;
// the rest comes straight from the state.
Json boardJson(const sim::DeviceDescription& device, const sim::DeviceState& state,
               double secondsPoweredOn) {
    const sim::BoardRegisters& board = state.board;
    // The parts come from three places: most from the board registers, the dcm and lm80 blocks
    // from state.direct, and the count of logged events from state.events.
    return Json{{"timing", timingJson(board.currentTiming)},
                {"sync", sim::syncStateJson(state)},
                {"gamma", gammaJson(board)},
                {"composition", compositionJson(board)},
                {"rendering", {{"sensorMode", namedValue(board.sensorMode, kSensorModes)}}},
                {"videoModes", videoModesJson(board)},
                {"sensors", sensorsJson(device, state, secondsPoweredOn)},
                {"dcm", dcmJson(state.direct)},
                {"lm80Registers", lm80Json(state.direct)},
                {"events", {{"logged", state.events.count}, {"fileDumps", board.eventFileDumps}}},
                {"unusedSubfunctions", unusedSubfunctionsJson(board)}};
}

} // namespace

// Gives the raw words under their names, then two values worked out from them: refreshHz is the
// exact rate and vRefresh the whole number.
Json timingJson(const uint32_t (&words)[sim::kTimingWords]) {
    Json json = Json::object();
    for (uint32_t i = 0; i < sim::kTimingWords; ++i)
        json[std::string(kTimingNames[i])] = words[i];
    const Refresh refresh = refreshOf(words);
    json["refreshHz"] = refresh.exact;
    json["vRefresh"] = refresh.rounded;
    return json;
}

std::string timingText(const uint32_t (&words)[sim::kTimingWords]) {
    // Room enough for the worst case: three numbers of 10 digits, a rate of at most 14 characters
    // and 28 of fixed text make 72, plus the ending zero.
    char text[128];
    // Words 1 and 6 are the visible width and height; the totals, which include blanking, serve
    // only for the rate.
    std::snprintf(text, sizeof text, "%u x %u at %.3f Hz, pixel clock %u kHz", words[1], words[6],
                  refreshOf(words).exact, words[0]);
    return text;
}

// One entry per output, in the order of kOutputNames, with three gamma values and two separate
// switches: index 0 is digital, index 1 analog.
Json gammaJson(const sim::BoardRegisters& board) {
    Json outputs = Json::array();
    for (uint32_t output = 0; output < sim::kOutputs; ++output)
        outputs.push_back(
            {{"output", namedValue(output, kOutputNames)},
             {"values",
              {floatJson(board.gammaValues[output][0]), floatJson(board.gammaValues[output][1]),
               floatJson(board.gammaValues[output][2])}},
             {"digitalEnable", board.gammaEnable[output][0]},
             {"analogEnable", board.gammaEnable[output][1]}});
    return outputs;
}

Json desktopJson(const sim::DeviceDescription& device, const sim::DeviceState& state) {
    Json modes = Json::array();
    for (const sim::DisplayMode& mode : device.modes)
        modes.push_back(modeJson(mode));
    // The current mode is worked out from both description and state, so it is asked for here and
    // not read from a field. "current" stays null while its set flag is 0, which tells no mode
    // from a mode of zeros.
    const sim::DesktopMode current = sim::currentDesktopMode(device, state);
    Json json{{"modes", modes}, {"current", nullptr}};
    if (current.set != 0)
        json["current"] = {{"width", current.width},       {"height", current.height},
                           {"refreshHz", current.refresh}, {"bitsPerPel", current.bitsPerPel},
                           {"x", current.positionX},       {"y", current.positionY},
                           {"changes", current.changes}};
    return json;
}

// Each set is first built as its raw block and then decoded from that same block, so the raw bytes
// and the readings beside them cannot disagree.
Json sensorsJson(const sim::DeviceDescription& device, const sim::DeviceState& state,
                 double secondsPoweredOn) {
    Json sets = Json::array();
    for (uint32_t set = 0; set < sim::kSensorSets; ++set) {
        uint8_t block[sim::kSensorBytes];
        // The block depends on the time powered on as well as on the state, so two calls with
        // different times may differ though the state has not changed.
        sim::sensorBlockOf(device, state, set, secondsPoweredOn, block);
        const sim::SensorReadings readings = sim::decodeSensorBlock(block);
        sets.push_back({{"set", set},
                        {"pinned", state.sensors.active[set] != 0},
                        {"raw", std::vector<uint32_t>(std::begin(block), std::end(block))},
                        {"fpgaC", readings.fpga},
                        {"lm80C", readings.lm80},
                        {"fanRpm", readings.fan},
                        {"packageC", readings.package},
                        {"boardC", readings.board},
                        {"memoryC", readings.memory}});
    }
    return sets;
}

// The counts 4, 5 and 2 passed to wordsJson must match the lengths of the register arrays, as
// nothing checks them there. Modes with a name table go through namedValue; intraSpatialTileMode
// has none and stays a number.
Json compositionJson(const sim::BoardRegisters& board) {
    return Json{{"videoOverlapEnable", board.videoOverlapEnable},
                {"videoOverlapPixels", board.videoOverlapPixels},
                {"spatialTilingMode", namedValue(board.spatialTilingMode, kSpatialTilingModes)},
                {"spatialTile", wordsJson(board.spatialTile, 4)},
                {"intraSpatialTileMode", board.intraSpatialTileMode},
                {"intraSpatialTile", wordsJson(board.intraSpatialTile, 5)},
                {"supertilingMode", namedValue(board.supertilingMode, kSupertilingModes)},
                {"extTIEnable", board.extTIEnable},
                {"extTIAttributes", wordsJson(board.extTIAttributes, 2)},
                {"multiMsaaMode", namedValue(board.multiMsaaMode, kMultiMsaaModes)}};
}

// Every adapter gets the same keys. What does not apply to its kind is null, so a reader can rely
// on a key being there but must expect null.
Json displayJson(uint32_t index, const sim::DeviceDescription& device,
                 const sim::DeviceState& state, double secondsPoweredOn) {
    // Any kind but Other has a device id and a driver key. The version is judged on its own, by
    // whether the text is empty.
    const bool hasDriver = device.kind != sim::AdapterKind::Other;
    Json json{
        {"index", index},
        {"deviceName", device.deviceName},
        {"deviceString", device.deviceString},
        {"kind", sim::adapterKindName(device.kind)},
        {"deviceId", hasDriver ? Json(device.deviceId) : Json(nullptr)},
        {"chips", device.kind == sim::AdapterKind::Board ? Json(device.chips) : Json(nullptr)},
        {"driverKey", hasDriver ? Json(device.driverKey) : Json(nullptr)},
        {"driverVersion",
         device.driverVersion.empty() ? Json(nullptr) : Json(device.driverVersion)},
        {"desktop", desktopJson(device, state)},
        {"board", nullptr},
        {"stockGammaLoaded", nullptr}};
    // Board and Stock exclude each other, so at most one of these two keys is filled; for any
    // other kind both stay null.
    if (device.kind == sim::AdapterKind::Board)
        json["board"] = boardJson(device, state, secondsPoweredOn);
    if (device.kind == sim::AdapterKind::Stock)
        json["stockGammaLoaded"] = state.stockGamma.loaded != 0;
    return json;
}

// The order of the list is fixed by the order of the checks, and an empty list means that none of
// these settings is on.
std::vector<std::string> switchedOn(const sim::DeviceState& state) {
    const sim::BoardRegisters& board = state.board;
    std::vector<std::string> on;
    // Falls back to the number when the value lies past the table or its entry is empty, so a bad
    // register value is still shown: supertiling 2 reads "2x", while 3 reads "3" and 9 reads "9".
    const auto name = [](uint32_t value, std::span<const std::string_view> names) {
        return value < names.size() && !names[value].empty() ? std::string(names[value])
                                                             : std::to_string(value);
    };
    // Only the first word of chanlockMode decides whether the lock is listed and under which name.
    if (board.chanlockMode[0] != 0)
        on.push_back("channel lock " + name(board.chanlockMode[0], kChanlockModes));
    if (board.videoOverlapEnable != 0)
        on.push_back("video overlap of " + std::to_string(board.videoOverlapPixels) + " pixels");
    if (board.spatialTilingMode != 0)
        on.push_back("spatial tiling (" + name(board.spatialTilingMode, kSpatialTilingModes) + ")");
    if (board.intraSpatialTileMode != 0)
        on.push_back("intra spatial tiling " + std::to_string(board.intraSpatialTileMode));
    if (board.supertilingMode != 0)
        on.push_back("supertiling " + name(board.supertilingMode, kSupertilingModes));
    if (board.extTIEnable != 0)
        on.push_back("ext TI");
    // The one mode here whose off value is not 0. Registers holding 0 are listed as "multi-chip
    // antialiasing (half half)".
    if (board.multiMsaaMode != kMultiMsaaOff)
        on.push_back("multi-chip antialiasing (" + name(board.multiMsaaMode, kMultiMsaaModes) +
                     ")");
    if (board.sensorMode != 0)
        on.push_back("sensor rendering (" + name(board.sensorMode, kSensorModes) + ")");
    // The table's name starts the phrase, so value 3 reads "passive stereo video".
    if (board.enhancedVideoMode != 0)
        on.push_back(name(board.enhancedVideoMode, kEnhancedVideoModes) + " video");
    // This is the count as stored, while videoModesJson lists no more modes than the capacity.
    if (board.customModeCount != 0)
        on.push_back(std::to_string(board.customModeCount) + " custom modes");
    // Each pinned set gets an entry of its own, numbered from 0 as in sensorsJson.
    for (uint32_t set = 0; set < sim::kSensorSets; ++set)
        if (state.sensors.active[set] != 0)
            on.push_back("pinned sensor set " + std::to_string(set));
    return on;
}

} // namespace ktsim::view
