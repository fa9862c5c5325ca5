/*
 * Answers board escapes from a compile-time table that pairs each subfunction with its exact
 * sizes, a handler and, for most rows, a field of the board's register struct. `boardEscape`
 * checks the header, finds the row, checks the buffers against it and only then calls the handler.
 * Handlers therefore copy without checking fixed sizes again; they check only what the table can't
 * express, such as indexes and record counts. Requests that succeed and answer nothing are logged
 * afterwards.
 */
#include "platform/sim/driver/board_escape.h"

#include "platform/sim/description/escape_codes.h"
#include "platform/sim/driver/event_log.h"
#include "platform/sim/driver/sync_bus.h"
#include "platform/sim/driver/thermal.h"

#include <cstddef>

namespace kt::sim {

// Offsets count bytes from the start of the board registers, hence the byte pointer. Rows made by
// `specialRow` carry offset 0 and no size, so their handlers must not use this.
uint8_t* BoardRequest::field() const {
    return reinterpret_cast<uint8_t*>(&call.device.board) + row.fieldOffset;
}

namespace {

using escapes::BoardSubfunction;

// Handlers return one of these two. The dispatcher compares only with `kRefused`, so that value
// must never stand for success.
constexpr int32_t kDone = 1;
constexpr int32_t kRefused = escapes::kBoardFailure;
constexpr uint32_t kHeaderBytes = 8;
// One mode record; with 11 words it is the 44 bytes that the size rules count in.
constexpr uint32_t kTimingBytes = 4 * kTimingWords;

// --- handlers ----------------------------------------------------------------

// A set: the argument words become the field.
int32_t keep(const BoardRequest& request) {
    // The row's request size is the header plus `fieldBytes`, so the arguments hold exactly the
    // bytes copied here.
    std::memcpy(request.field(), request.args, request.row.fieldBytes);
    return kDone;
}

// A get: the field is the answer.
int32_t answer(const BoardRequest& request) {
    // The output buffer has already been checked to be non-null and exactly `fieldBytes` long.
    std::memcpy(request.call.out, request.field(), request.row.fieldBytes);
    return kDone;
}

// Splits the field evenly among its indexes: 32 bytes with a limit of 4 give 8-byte elements. A
// limit of 1 makes the whole field one element. The limit must not be 0 and should divide the
// field without remainder.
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
    // The element starts 4 bytes into the arguments, after the index word. With 8-byte elements,
    // index 2 goes to bytes 16 to 23 of the field. The index was checked above, so the copy stays
    // inside the field.
    std::memcpy(request.field() + index * size, request.args + 4, size);
    return kDone;
}

// The mirror of `keepAt`: the request carries only the index, and the answer is the bare element
// without the index in front of it.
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
    // Both indexes are checked, as an excessive stage alone would land in another output's slots.
    // Null tells the get and the set alike to refuse.
    if (output >= kOutputs || stage >= kGammaStages)
        return nullptr;
    return &request.call.device.board.gammaEnable[output][stage];
}

// The request is 20 bytes: the 8-byte header, then output, stage and the new value. The value is
// kept as given, not reduced to 0 or 1.
int32_t keepGammaEnable(const BoardRequest& request) {
    uint32_t* slot = gammaEnableSlot(request);
    if (slot == nullptr)
        return kRefused;
    *slot = request.arg(2);
    return kDone;
}

// The request is 16 bytes, one word shorter than the set's, since it names only output and stage.
int32_t answerGammaEnable(const BoardRequest& request) {
    const uint32_t* slot = gammaEnableSlot(request);
    if (slot == nullptr)
        return kRefused;
    request.call.putOutWord(0, *slot);
    return kDone;
}

// A command without data: the driver counts it.
int32_t count(const BoardRequest& request) {
    // The counter is copied out and back because the field is reached through a byte pointer. It
    // is always 4 bytes wide, whatever the row's `fieldBytes` says, and wraps to 0 after the
    // largest 32-bit value.
    uint32_t counter;
    std::memcpy(&counter, request.field(), 4);
    ++counter;
    std::memcpy(request.field(), &counter, 4);
    return kDone;
}

// The custom mode list: a set replaces it, up to the driver's capacity.
int32_t keepCustomModes(const BoardRequest& request) {
    const uint32_t records = request.argBytes / kTimingBytes;
    // A request of 96 bytes has 88 argument bytes, which makes 2 records. The capacity check has
    // to come before the copy, which would otherwise run past the array.
    if (request.argBytes % kTimingBytes != 0 || records > kCustomModeCapacity)
        return kRefused;
    BoardRegisters& board = request.call.device.board;
    std::memcpy(board.customModes, request.args, request.argBytes);
    // Records of a longer earlier list stay in the array behind the new ones, but this count keeps
    // them out of reach of the get. A request with no records sets it to 0, which empties the
    // list.
    board.customModeCount = records;
    return kDone;
}

// The caller sizes the answer from the count it read; it may ask for fewer
// records than are held, never for more.
int32_t answerCustomModes(const BoardRequest& request) {
    const BoardRegisters& board = request.call.device.board;
    const uint32_t size = request.call.outSize;
    // With 3 records held, sizes of 0, 44, 88 and 132 pass, while 100 and 176 are refused. The
    // capacity check bounds the read by the array itself, whatever the count says.
    if (size % kTimingBytes != 0 || size / kTimingBytes > board.customModeCount ||
        size / kTimingBytes > kCustomModeCapacity)
        return kRefused;
    // An answer of no bytes may come with a null output pointer, which must not reach `memcpy`.
    if (size != 0)
        std::memcpy(request.call.out, board.customModes, size);
    return kDone;
}

// The id comes from the machine's description, not from the registers, so no set in the table can
// change it.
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
    // The index is checked here because this row is built with `specialRow`, whose index limit of
    // 1 is a mere filler that nothing reads.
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
    // Without a cable, or when the cable gives no state for this board, control falls through to
    // the plain get below. That is why this row names a field although it has its own handler.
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

// The counter goes up before the file is written, so it counts attempts, including those that end
// in a refusal.
int32_t dumpEvents(const BoardRequest& request) {
    count(request);
    return dumpEventFile(request.call) ? kDone : kRefused;
}

// --- the table -----------------------------------------------------------------

#define KT_FIELD(member) offsetof(BoardRegisters, member), uint32_t(sizeof(BoardRegisters::member))

// `KT_FIELD` supplies both the offset and the byte count, so the accepted request size follows the
// field's declaration: a 4-byte field takes a 12-byte request. Resizing a field changes what
// callers must send.
constexpr SubfunctionRow setRow(BoardSubfunction code, size_t offset, uint32_t bytes,
                                const char* name) {
    return {code, kHeaderBytes + bytes, 0, keep, offset, bytes, 1, name};
}
// The request is the bare header, and the answer must be exactly as long as the field.
constexpr SubfunctionRow getRow(BoardSubfunction code, size_t offset, uint32_t bytes,
                                const char* name) {
    return {code, kHeaderBytes, bytes, answer, offset, bytes, 1, name};
}
// The request holds the header, the index word and one element: a 32-byte field with a limit of 4
// takes 8 + 4 + 8 = 20 bytes.
constexpr SubfunctionRow setAtRow(BoardSubfunction code, size_t offset, uint32_t bytes,
                                  uint32_t limit, const char* name) {
    return {code, kHeaderBytes + 4 + bytes / limit, 0, keepAt, offset, bytes, limit, name};
}
// The answer is one element, not the whole array, so a caller reads an array with one request per
// index.
constexpr SubfunctionRow getAtRow(BoardSubfunction code, size_t offset, uint32_t bytes,
                                  uint32_t limit, const char* name) {
    return {code, kHeaderBytes + 4, bytes / limit, answerAt, offset, bytes, limit, name};
}
// The field is the counter that `count` raises; it must be at least 4 bytes wide.
constexpr SubfunctionRow commandRow(BoardSubfunction code, size_t offset, uint32_t bytes,
                                    const char* name) {
    return {code, kHeaderBytes, 0, count, offset, bytes, 1, name};
}
// For handlers that find their data without the row's field. A handler that calls `answer` or
// `count` needs a real offset, so the vertical sync and event dump rows are written out in full
// instead.
constexpr SubfunctionRow specialRow(BoardSubfunction code, uint32_t in, uint32_t out,
                                    BoardHandler handler, const char* name) {
    return {code, in, out, handler, 0, 0, 1, name};
}

// clang-format off
constexpr SubfunctionRow kSubfunctions[] = {
    getAtRow  (BoardSubfunction::GetGammaValues, KT_FIELD(gammaValues), kOutputs, "get gamma values"),
    setAtRow  (BoardSubfunction::SetGammaValues, KT_FIELD(gammaValues), kOutputs, "set gamma values"),
    specialRow(BoardSubfunction::GetGammaEnable, 16, 4, answerGammaEnable, "get gamma enable"),
    specialRow(BoardSubfunction::SetGammaEnable, 20, 0, keepGammaEnable, "set gamma enable"),
    setAtRow  (BoardSubfunction::SetGammaRamp, KT_FIELD(gammaRamp), kOutputs, "set gamma ramp"),
    getAtRow  (BoardSubfunction::GetGammaRamp, KT_FIELD(gammaRamp), kOutputs, "get gamma ramp"),
    getRow    (BoardSubfunction::GetCustomModeCount, KT_FIELD(customModeCount), "get custom mode count"),
    specialRow(BoardSubfunction::GetCustomModes, kHeaderBytes, kCallerSizedOutput, answerCustomModes, "get custom modes"),
    specialRow(BoardSubfunction::SetCustomModes, kVariableInput, 0, keepCustomModes, "set custom modes"),
    specialRow(BoardSubfunction::GetDeviceId, kHeaderBytes, 4, answerDeviceId, "get device id"),
    specialRow(BoardSubfunction::GetNumberOfChips, kHeaderBytes, 4, answerChips, "get number of chips"),
    setRow    (BoardSubfunction::SetGenlockMode, KT_FIELD(genlockMode), "set genlock mode"),
    getRow    (BoardSubfunction::GetGenlockMode, KT_FIELD(genlockMode), "get genlock mode"),
    setRow    (BoardSubfunction::SetSwapInterval, KT_FIELD(swapInterval), "set swap interval"),
    getRow    (BoardSubfunction::GetSwapInterval, KT_FIELD(swapInterval), "get swap interval"),
    setRow    (BoardSubfunction::SetSwapTimeout, KT_FIELD(swapTimeout), "set swap timeout"),
    getRow    (BoardSubfunction::GetSwapTimeout, KT_FIELD(swapTimeout), "get swap timeout"),
    setAtRow  (BoardSubfunction::SetVideoDelay, KT_FIELD(videoDelay), kOutputs, "set video delay"),
    getAtRow  (BoardSubfunction::GetVideoDelay, KT_FIELD(videoDelay), kOutputs, "get video delay"),
    setAtRow  (BoardSubfunction::SetChannelLockMode, KT_FIELD(chanlockMode), 1, "set channel lock mode"),
    getAtRow  (BoardSubfunction::GetChannelLockMode, KT_FIELD(chanlockMode), 1, "get channel lock mode"),
    commandRow(BoardSubfunction::Unused15, KT_FIELD(subfunction15Calls), "command 0x15"),
    commandRow(BoardSubfunction::Unused16, KT_FIELD(subfunction16Calls), "command 0x16"),
    setRow    (BoardSubfunction::UnusedSet17, KT_FIELD(subfunction17Value), "set value 0x17"),
    getRow    (BoardSubfunction::UnusedGet18, KT_FIELD(subfunction17Value), "get value 0x17"),
    setRow    (BoardSubfunction::SetGenlockMethod, KT_FIELD(genlockMethod), "set genlock method"),
    getRow    (BoardSubfunction::GetGenlockMethod, KT_FIELD(genlockMethod), "get genlock method"),
    setRow    (BoardSubfunction::SetChannelLockTestMode, KT_FIELD(chanlockTestMode), "set channel lock test mode"),
    getRow    (BoardSubfunction::GetChannelLockTestValue, KT_FIELD(chanlockTestMode), "get channel lock test value"),
    setRow    (BoardSubfunction::SetVideoOverlapEnable, KT_FIELD(videoOverlapEnable), "set overlap enable"),
    getRow    (BoardSubfunction::GetVideoOverlapEnable, KT_FIELD(videoOverlapEnable), "get overlap enable"),
    setRow    (BoardSubfunction::SetVideoOverlapPixels, KT_FIELD(videoOverlapPixels), "set overlap pixels"),
    getRow    (BoardSubfunction::GetVideoOverlapPixels, KT_FIELD(videoOverlapPixels), "get overlap pixels"),
    setRow    (BoardSubfunction::SetSensorMode, KT_FIELD(sensorMode), "set sensor mode"),
    getRow    (BoardSubfunction::GetSensorMode, KT_FIELD(sensorMode), "get sensor mode"),
    setRow    (BoardSubfunction::SetSyncMode, KT_FIELD(syncMode), "set sync mode"),
    getRow    (BoardSubfunction::GetSyncMode, KT_FIELD(syncMode), "get sync mode"),
    setRow    (BoardSubfunction::SetSpatialTilingMode, KT_FIELD(spatialTilingMode), "set spatial tiling mode"),
    getRow    (BoardSubfunction::GetSpatialTilingMode, KT_FIELD(spatialTilingMode), "get spatial tiling mode"),
    setRow    (BoardSubfunction::SetSpatialTile, KT_FIELD(spatialTile), "set spatial tile"),
    getRow    (BoardSubfunction::GetSpatialTile, KT_FIELD(spatialTile), "get spatial tile"),
    setRow    (BoardSubfunction::SetIntraSpatialTileMode, KT_FIELD(intraSpatialTileMode), "set intra spatial tile mode"),
    getRow    (BoardSubfunction::GetIntraSpatialTileMode, KT_FIELD(intraSpatialTileMode), "get intra spatial tile mode"),
    setRow    (BoardSubfunction::SetIntraSpatialTile, KT_FIELD(intraSpatialTile), "set intra spatial tile"),
    getRow    (BoardSubfunction::GetIntraSpatialTile, KT_FIELD(intraSpatialTile), "get intra spatial tile"),
    setRow    (BoardSubfunction::SetSupertilingMode, KT_FIELD(supertilingMode), "set supertiling mode"),
    getRow    (BoardSubfunction::GetSupertilingMode, KT_FIELD(supertilingMode), "get supertiling mode"),
    setRow    (BoardSubfunction::SetExtTIEnable, KT_FIELD(extTIEnable), "set ext TI enable"),
    getRow    (BoardSubfunction::GetExtTIEnable, KT_FIELD(extTIEnable), "get ext TI enable"),
    setRow    (BoardSubfunction::SetExtTIAttributes, KT_FIELD(extTIAttributes), "set ext TI attributes"),
    getRow    (BoardSubfunction::GetExtTIAttributes, KT_FIELD(extTIAttributes), "get ext TI attributes"),
    setRow    (BoardSubfunction::SetMultiChipAntialiasingMode, KT_FIELD(multiMsaaMode), "set multi-chip MSAA mode"),
    getRow    (BoardSubfunction::GetMultiChipAntialiasingMode, KT_FIELD(multiMsaaMode), "get multi-chip MSAA mode"),
    setRow    (BoardSubfunction::SetEnhancedVideoMode, KT_FIELD(enhancedVideoMode), "set enhanced video mode"),
    getRow    (BoardSubfunction::GetEnhancedVideoMode, KT_FIELD(enhancedVideoMode), "get enhanced video mode"),
    setRow    (BoardSubfunction::PreSetModeDynamic, KT_FIELD(preSetModeDynamic), "pre-set mode dynamic"),
    setRow    (BoardSubfunction::SetModeDynamic, KT_FIELD(setModeDynamic), "set mode dynamic"),
    {BoardSubfunction::VerticalSyncAlign, kHeaderBytes, 4, answerSyncAlignment, KT_FIELD(verticalSyncAlignStatus), 1, "get vertical sync alignment"},
    getRow    (BoardSubfunction::GetCurrentTiming, KT_FIELD(currentTiming), "get current mode timing"),
    specialRow(BoardSubfunction::GetSensorBlock, 12, kSensorBytes, answerSensors, "get sensor block"),
    setRow    (BoardSubfunction::UnusedSet3C, KT_FIELD(subfunction3CValue), "set value 0x3C"),
    {BoardSubfunction::DumpEventFile, kHeaderBytes, 0, dumpEvents, KT_FIELD(eventFileDumps), 1, "dump event file"},
};
// clang-format on

#undef KT_FIELD

// Row i answers the subfunction i places after the first, so dispatch is one
// index.
constexpr bool tableIsDense() {
    // Comparing each row's index with its position catches swapped, repeated or skipped rows; the
    // final comparison catches rows missing at the end. Both run at compile time, so a misplaced
    // row stops the build rather than answering for its neighbour.
    uint32_t index = 0;
    for (const SubfunctionRow& row : kSubfunctions)
        if (platform::escape::boardSubfunctionIndex(row.code) != index++)
            return false;
    return index == platform::escape::kBoardSubfunctionCount;
}
static_assert(tableIsDense(), "one row per subfunction, in code order");

// The range check must come first: the code is the caller's raw word, and the index taken from it
// is used on the table without another check.
const SubfunctionRow* findRow(uint32_t code) {
    if (!platform::escape::isBoardSubfunction(code))
        return nullptr;
    return &kSubfunctions[platform::escape::boardSubfunctionIndex(BoardSubfunction(code))];
}

bool sizesMatch(const SubfunctionRow& row, const EscapeCall& call) {
    // The subtraction relies on `boardEscape` having refused requests shorter than the header;
    // otherwise it would wrap.
    const bool inOk = row.inSize == kVariableInput
                          ? (call.inSize - kHeaderBytes) % kTimingBytes == 0
                          : call.inSize == row.inSize;
    // A caller-sized answer passes with any length here, and its handler judges the length. A
    // non-empty answer still needs a buffer.
    const bool outOk = row.outSize == kCallerSizedOutput ? true : call.outSize == row.outSize;
    return inOk && outOk && (call.outSize == 0 || call.out != nullptr);
}

} // namespace

// The table has static lifetime, so the span stays valid for the whole run.
std::span<const SubfunctionRow> subfunctionTable() {
    return kSubfunctions;
}

int32_t boardEscape(const EscapeCall& call) {
    // The length is checked before any word is read. Word 0 must repeat the total request size,
    // header included, so a 12-byte request starts with 12.
    if (call.in == nullptr || call.inSize < kHeaderBytes || call.inWord(0) != call.inSize)
        return kRefused;
    const uint32_t code = call.inWord(1);
    const SubfunctionRow* row = findRow(code);
    if (row == nullptr || !sizesMatch(*row, call))
        return kRefused;
    const BoardRequest request{call, *row, call.in + kHeaderBytes, call.inSize - kHeaderBytes};
    // Gets are not logged, as their rows have a non-zero answer size; that includes the custom
    // mode get even when it is asked for no bytes. The log entry takes the first argument word, or
    // 0 for a request that ends at the header.
    const int32_t result = row->handler(request);
    if (result != kRefused && row->outSize == 0)
        logEvent(call, escapes::kBoardEscape, code, request.argBytes >= 4 ? request.arg(0) : 0);
    return result;
}

} // namespace kt::sim
