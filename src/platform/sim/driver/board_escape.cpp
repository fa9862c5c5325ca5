#include "platform/sim/driver/board_escape.h"

#include "platform/sim/description/escape_codes.h"
#include "platform/sim/driver/event_log.h"
#include "platform/sim/driver/sync_bus.h"
#include "platform/sim/driver/thermal.h"

#include <cstddef>

namespace kt::sim {

uint8_t* BoardRequest::field() const {
    return reinterpret_cast<uint8_t*>(&call.device.board) + row.fieldOffset;
}

namespace {

constexpr int32_t kDone = 1;
constexpr int32_t kRefused = escapes::kBoardFailure;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kTimingBytes = 4 * kTimingWords;

// --- handlers ----------------------------------------------------------------

// A set: the argument words become the field.
int32_t keep(const BoardRequest& request) {
    std::memcpy(request.field(), request.args, request.row.fieldBytes);
    return kDone;
}

// A get: the field is the answer.
int32_t answer(const BoardRequest& request) {
    std::memcpy(request.call.out, request.field(), request.row.fieldBytes);
    return kDone;
}

uint32_t elementBytes(const SubfunctionRow& row) {
    return row.fieldBytes / row.indexLimit;
}

// A set of one element of an array field (per output, say): word 0 is the
// index, the rest the element.
int32_t keepAt(const BoardRequest& request) {
    const uint32_t index = request.arg(0);
    if (index >= request.row.indexLimit)
        return kRefused;
    const uint32_t size = elementBytes(request.row);
    std::memcpy(request.field() + index * size, request.args + 4, size);
    return kDone;
}

int32_t answerAt(const BoardRequest& request) {
    const uint32_t index = request.arg(0);
    if (index >= request.row.indexLimit)
        return kRefused;
    const uint32_t size = elementBytes(request.row);
    std::memcpy(request.call.out, request.field() + index * size, size);
    return kDone;
}

// Gamma enable: indexed by output and stage.
uint32_t* gammaEnableSlot(const BoardRequest& request) {
    const uint32_t output = request.arg(0);
    const uint32_t stage = request.arg(1);
    if (output >= kOutputs || stage >= kGammaStages)
        return nullptr;
    return &request.call.device.board.gammaEnable[output][stage];
}

int32_t keepGammaEnable(const BoardRequest& request) {
    uint32_t* slot = gammaEnableSlot(request);
    if (slot == nullptr)
        return kRefused;
    *slot = request.arg(2);
    return kDone;
}

int32_t answerGammaEnable(const BoardRequest& request) {
    const uint32_t* slot = gammaEnableSlot(request);
    if (slot == nullptr)
        return kRefused;
    request.call.putOutWord(0, *slot);
    return kDone;
}

// A command without data: the driver counts it.
int32_t count(const BoardRequest& request) {
    uint32_t counter;
    std::memcpy(&counter, request.field(), 4);
    ++counter;
    std::memcpy(request.field(), &counter, 4);
    return kDone;
}

// The custom mode list: a set replaces it, up to the driver's capacity.
int32_t keepCustomModes(const BoardRequest& request) {
    const uint32_t records = request.argBytes / kTimingBytes;
    if (request.argBytes % kTimingBytes != 0 || records > kCustomModeCapacity)
        return kRefused;
    BoardRegisters& board = request.call.device.board;
    std::memcpy(board.customModes, request.args, request.argBytes);
    board.customModeCount = records;
    return kDone;
}

// The caller sizes the answer from the count it read; it may ask for fewer
// records than are held, never for more.
int32_t answerCustomModes(const BoardRequest& request) {
    const BoardRegisters& board = request.call.device.board;
    const uint32_t size = request.call.outSize;
    if (size % kTimingBytes != 0 || size / kTimingBytes > board.customModeCount ||
        size / kTimingBytes > kCustomModeCapacity)
        return kRefused;
    if (size != 0)
        std::memcpy(request.call.out, board.customModes, size);
    return kDone;
}

int32_t answerDeviceId(const BoardRequest& request) {
    request.call.putOutWord(0, request.call.description.deviceId);
    return kDone;
}

int32_t answerChips(const BoardRequest& request) {
    request.call.putOutWord(0, request.call.description.chips);
    return kDone;
}

// The sensor block of a sensor set: the thermal model, unless a fixed reading
// was put in its place.
int32_t answerSensors(const BoardRequest& request) {
    const uint32_t set = request.arg(0);
    if (set >= kSensorSets)
        return kRefused;
    uint8_t block[kSensorBytes];
    sensorBlockOf(request.call.description, request.call.device, set,
                  request.call.secondsPoweredOn(), block);
    std::memcpy(request.call.out, block, kSensorBytes);
    return kDone;
}

// A board on a genlock cable answers the state of the cable now; any other
// board the status word its driver state holds.
int32_t answerSyncAlignment(const BoardRequest& request) {
    const EscapeCall& call = request.call;
    if (call.syncBus != nullptr) {
        const std::optional<SyncState> state =
            alignmentOnCable(*call.syncBus, call.description.deviceName, call.device.board);
        if (state) {
            call.putOutWord(0, uint32_t(*state));
            return kDone;
        }
    }
    return answer(request);
}

int32_t dumpEvents(const BoardRequest& request) {
    count(request);
    return dumpEventFile(request.call) ? kDone : kRefused;
}

// --- the table -----------------------------------------------------------------

#define KT_FIELD(member) offsetof(BoardRegisters, member), uint32_t(sizeof(BoardRegisters::member))

constexpr SubfunctionRow setRow(uint32_t code, size_t offset, uint32_t bytes, const char* name) {
    return {code, kHeaderBytes + bytes, 0, keep, offset, bytes, 1, name};
}
constexpr SubfunctionRow getRow(uint32_t code, size_t offset, uint32_t bytes, const char* name) {
    return {code, kHeaderBytes, bytes, answer, offset, bytes, 1, name};
}
constexpr SubfunctionRow setAtRow(uint32_t code, size_t offset, uint32_t bytes, uint32_t limit,
                                  const char* name) {
    return {code, kHeaderBytes + 4 + bytes / limit, 0, keepAt, offset, bytes, limit, name};
}
constexpr SubfunctionRow getAtRow(uint32_t code, size_t offset, uint32_t bytes, uint32_t limit,
                                  const char* name) {
    return {code, kHeaderBytes + 4, bytes / limit, answerAt, offset, bytes, limit, name};
}
constexpr SubfunctionRow commandRow(uint32_t code, size_t offset, uint32_t bytes,
                                    const char* name) {
    return {code, kHeaderBytes, 0, count, offset, bytes, 1, name};
}
constexpr SubfunctionRow specialRow(uint32_t code, uint32_t in, uint32_t out, BoardHandler handler,
                                    const char* name) {
    return {code, in, out, handler, 0, 0, 1, name};
}

// clang-format off
constexpr SubfunctionRow kSubfunctions[] = {
    getAtRow  (0x80000000, KT_FIELD(gammaValues), kOutputs, "get gamma values"),
    setAtRow  (0x80000001, KT_FIELD(gammaValues), kOutputs, "set gamma values"),
    specialRow(0x80000002, 16, 4, answerGammaEnable, "get gamma enable"),
    specialRow(0x80000003, 20, 0, keepGammaEnable, "set gamma enable"),
    setAtRow  (0x80000004, KT_FIELD(gammaRamp), kOutputs, "set gamma ramp"),
    getAtRow  (0x80000005, KT_FIELD(gammaRamp), kOutputs, "get gamma ramp"),
    getRow    (0x80000006, KT_FIELD(customModeCount), "get custom mode count"),
    specialRow(0x80000007, kHeaderBytes, kCallerSizedOutput, answerCustomModes, "get custom modes"),
    specialRow(0x80000008, kVariableInput, 0, keepCustomModes, "set custom modes"),
    specialRow(0x80000009, kHeaderBytes, 4, answerDeviceId, "get device id"),
    specialRow(0x8000000A, kHeaderBytes, 4, answerChips, "get number of chips"),
    setRow    (0x8000000B, KT_FIELD(genlockMode), "set genlock mode"),
    getRow    (0x8000000C, KT_FIELD(genlockMode), "get genlock mode"),
    setRow    (0x8000000D, KT_FIELD(swapInterval), "set swap interval"),
    getRow    (0x8000000E, KT_FIELD(swapInterval), "get swap interval"),
    setRow    (0x8000000F, KT_FIELD(swapTimeout), "set swap timeout"),
    getRow    (0x80000010, KT_FIELD(swapTimeout), "get swap timeout"),
    setAtRow  (0x80000011, KT_FIELD(videoDelay), kOutputs, "set video delay"),
    getAtRow  (0x80000012, KT_FIELD(videoDelay), kOutputs, "get video delay"),
    setAtRow  (0x80000013, KT_FIELD(chanlockMode), 1, "set channel lock mode"),
    getAtRow  (0x80000014, KT_FIELD(chanlockMode), 1, "get channel lock mode"),
    commandRow(0x80000015, KT_FIELD(subfunction15Calls), "command 0x15"),
    commandRow(0x80000016, KT_FIELD(subfunction16Calls), "command 0x16"),
    setRow    (0x80000017, KT_FIELD(subfunction17Value), "set value 0x17"),
    getRow    (0x80000018, KT_FIELD(subfunction17Value), "get value 0x17"),
    setRow    (0x80000019, KT_FIELD(genlockMethod), "set genlock method"),
    getRow    (0x8000001A, KT_FIELD(genlockMethod), "get genlock method"),
    setRow    (0x8000001B, KT_FIELD(chanlockTestMode), "set channel lock test mode"),
    getRow    (0x8000001C, KT_FIELD(chanlockTestMode), "get channel lock test value"),
    setRow    (0x8000001D, KT_FIELD(videoOverlapEnable), "set overlap enable"),
    getRow    (0x8000001E, KT_FIELD(videoOverlapEnable), "get overlap enable"),
    setRow    (0x8000001F, KT_FIELD(videoOverlapPixels), "set overlap pixels"),
    getRow    (0x80000020, KT_FIELD(videoOverlapPixels), "get overlap pixels"),
    setRow    (0x80000021, KT_FIELD(sensorMode), "set sensor mode"),
    getRow    (0x80000022, KT_FIELD(sensorMode), "get sensor mode"),
    setRow    (0x80000023, KT_FIELD(syncMode), "set sync mode"),
    getRow    (0x80000024, KT_FIELD(syncMode), "get sync mode"),
    setRow    (0x80000025, KT_FIELD(spatialTilingMode), "set spatial tiling mode"),
    getRow    (0x80000026, KT_FIELD(spatialTilingMode), "get spatial tiling mode"),
    setRow    (0x80000027, KT_FIELD(spatialTile), "set spatial tile"),
    getRow    (0x80000028, KT_FIELD(spatialTile), "get spatial tile"),
    setRow    (0x80000029, KT_FIELD(intraSpatialTileMode), "set intra spatial tile mode"),
    getRow    (0x8000002A, KT_FIELD(intraSpatialTileMode), "get intra spatial tile mode"),
    setRow    (0x8000002B, KT_FIELD(intraSpatialTile), "set intra spatial tile"),
    getRow    (0x8000002C, KT_FIELD(intraSpatialTile), "get intra spatial tile"),
    setRow    (0x8000002D, KT_FIELD(supertilingMode), "set supertiling mode"),
    getRow    (0x8000002E, KT_FIELD(supertilingMode), "get supertiling mode"),
    setRow    (0x8000002F, KT_FIELD(extTIEnable), "set ext TI enable"),
    getRow    (0x80000030, KT_FIELD(extTIEnable), "get ext TI enable"),
    setRow    (0x80000031, KT_FIELD(extTIAttributes), "set ext TI attributes"),
    getRow    (0x80000032, KT_FIELD(extTIAttributes), "get ext TI attributes"),
    setRow    (0x80000033, KT_FIELD(multiMsaaMode), "set multi-chip MSAA mode"),
    getRow    (0x80000034, KT_FIELD(multiMsaaMode), "get multi-chip MSAA mode"),
    setRow    (0x80000035, KT_FIELD(enhancedVideoMode), "set enhanced video mode"),
    getRow    (0x80000036, KT_FIELD(enhancedVideoMode), "get enhanced video mode"),
    setRow    (0x80000037, KT_FIELD(preSetModeDynamic), "pre-set mode dynamic"),
    setRow    (0x80000038, KT_FIELD(setModeDynamic), "set mode dynamic"),
    {0x80000039, kHeaderBytes, 4, answerSyncAlignment, KT_FIELD(verticalSyncAlignStatus), 1, "get vertical sync alignment"},
    getRow    (0x8000003A, KT_FIELD(currentTiming), "get current mode timing"),
    specialRow(0x8000003B, 12, kSensorBytes, answerSensors, "get sensor block"),
    setRow    (0x8000003C, KT_FIELD(subfunction3CValue), "set value 0x3C"),
    {0x8000003D, kHeaderBytes, 0, dumpEvents, KT_FIELD(eventFileDumps), 1, "dump event file"},
};
// clang-format on

#undef KT_FIELD

// Row i answers subfunction 0x80000000 + i, so dispatch is one index.
constexpr bool tableIsDense() {
    uint32_t expected = escapes::kFirstSubfunction;
    for (const SubfunctionRow& row : kSubfunctions)
        if (row.code != expected++)
            return false;
    return expected == escapes::kLastSubfunction + 1;
}
static_assert(tableIsDense(), "one row per subfunction, in code order");

const SubfunctionRow* findRow(uint32_t code) {
    if (code < escapes::kFirstSubfunction || code > escapes::kLastSubfunction)
        return nullptr;
    return &kSubfunctions[code - escapes::kFirstSubfunction];
}

bool sizesMatch(const SubfunctionRow& row, const EscapeCall& call) {
    const bool inOk = row.inSize == kVariableInput
                          ? (call.inSize - kHeaderBytes) % kTimingBytes == 0
                          : call.inSize == row.inSize;
    const bool outOk = row.outSize == kCallerSizedOutput ? true : call.outSize == row.outSize;
    return inOk && outOk && (call.outSize == 0 || call.out != nullptr);
}

} // namespace

std::span<const SubfunctionRow> subfunctionTable() {
    return kSubfunctions;
}

int32_t boardEscape(const EscapeCall& call) {
    if (call.in == nullptr || call.inSize < kHeaderBytes || call.inWord(0) != call.inSize)
        return kRefused;
    const uint32_t code = call.inWord(1);
    const SubfunctionRow* row = findRow(code);
    if (row == nullptr || !sizesMatch(*row, call))
        return kRefused;
    const BoardRequest request{call, *row, call.in + kHeaderBytes, call.inSize - kHeaderBytes};
    const int32_t result = row->handler(request);
    if (result != kRefused && row->outSize == 0)
        logEvent(call, escapes::kBoard, code, request.argBytes >= 4 ? request.arg(0) : 0);
    return result;
}

} // namespace kt::sim
