// The board driver's escape subfunctions (the board escape), one row each:
// how many argument words follow the 8-byte header, what raw payload follows
// them, and how many answer bytes come back. The builders check their calls
// against these rows at compile time, so a packet can only be built the way
// the driver reads it.
#pragma once

#include "seam/escape_codes.h"

#include <cstddef>
#include <cstdint>

namespace kt::zant::escape {

using platform::escape::BoardSubfunction;

// The kind of raw data after the argument words. It names the layout only; the byte count reaches
// boardEscapeInputBytes as a separate argument.
enum class Payload : uint8_t {
    None,
    GammaRamp,     // the 6144-byte board gamma ramp after the output index
    // The row cannot hold n, so the input size depends on the call. SetCustomModes has no argument
    // words, so three records make 8 + 0 + 3 * 44 = 140 bytes.
    TimingRecords, // n driver timing records of 44 bytes each
};

// Tells whether answerBytes may be believed, so look at this before using that field.
enum class Answer : uint8_t {
    Fixed,    // answerBytes bytes
    // GetCustomModes is the one such row. Its answerBytes of 0 means that the size is not known
    // here, not that the driver answers nothing.
    Variable, // the caller's size (custom mode records)
};

// The table fills these fields by position, so reordering them or inserting one in the middle
// means editing every row.
struct BoardEscapeRow {
    BoardSubfunction subfunction;
    // Counts 32-bit words, without the header or the payload. A getter can need words too:
    // GetGammaValues sends 1 and gets 12 bytes back, while SetGammaValues sends 4, which is that 1
    // plus the 3 words the getter returns.
    uint8_t argWords;
    Payload payload;
    Answer answer;
    // Counts bytes, not words, unlike argWords. In a Fixed row 0 means the call returns no data,
    // as in most setters; GetSpatialTile's 16 bytes match the 4 words SetSpatialTile sends.
    uint32_t answerBytes;
    const char* purpose;
};

// The ramp has the same size in both directions: GetGammaRamp answers with it, and SetGammaRamp
// sends it as payload.
constexpr uint32_t kGammaRampBytes = 6144;
// One record, whether it comes back alone from GetCurrentTiming or is one of the n that
// SetCustomModes sends.
constexpr uint32_t kDriverTimingBytes = 44;
// The only fixed answer size in the table that is not a multiple of 4, so this answer cannot be
// handled as an array of 32-bit words.
constexpr uint32_t kSensorBlockBytes = 10;

// clang-format off
inline constexpr BoardEscapeRow kBoardEscapes[] = {
    {BoardSubfunction::GetGammaValues, 1, Payload::None, Answer::Fixed, 12, "get gamma values"},
    {BoardSubfunction::SetGammaValues, 4, Payload::None, Answer::Fixed, 0, "set gamma values"},
    {BoardSubfunction::GetGammaEnable, 2, Payload::None, Answer::Fixed, 4, "get gamma enable"},
    {BoardSubfunction::SetGammaEnable, 3, Payload::None, Answer::Fixed, 0, "set gamma enable"},
    {BoardSubfunction::SetGammaRamp, 1, Payload::GammaRamp, Answer::Fixed, 0, "set gamma ramp"},
    {BoardSubfunction::GetGammaRamp, 1, Payload::None, Answer::Fixed, kGammaRampBytes, "get gamma ramp"},
    {BoardSubfunction::GetCustomModeCount, 0, Payload::None, Answer::Fixed, 4, "get custom mode count"},
    {BoardSubfunction::GetCustomModes, 0, Payload::None, Answer::Variable, 0, "get custom modes"},
    {BoardSubfunction::SetCustomModes, 0, Payload::TimingRecords, Answer::Fixed, 0, "set custom modes"},
    {BoardSubfunction::GetDeviceId, 0, Payload::None, Answer::Fixed, 4, "get device id"},
    {BoardSubfunction::GetNumberOfChips, 0, Payload::None, Answer::Fixed, 4, "get number of chips"},
    {BoardSubfunction::SetGenlockMode, 1, Payload::None, Answer::Fixed, 0, "set genlock mode"},
    {BoardSubfunction::GetGenlockMode, 0, Payload::None, Answer::Fixed, 4, "get genlock mode"},
    {BoardSubfunction::SetSwapInterval, 1, Payload::None, Answer::Fixed, 0, "set swap interval"},
    {BoardSubfunction::GetSwapInterval, 0, Payload::None, Answer::Fixed, 4, "get swap interval"},
    {BoardSubfunction::SetSwapTimeout, 1, Payload::None, Answer::Fixed, 0, "set swap timeout"},
    {BoardSubfunction::GetSwapTimeout, 0, Payload::None, Answer::Fixed, 4, "get swap timeout"},
    {BoardSubfunction::SetVideoDelay, 2, Payload::None, Answer::Fixed, 0, "set video delay"},
    {BoardSubfunction::GetVideoDelay, 1, Payload::None, Answer::Fixed, 4, "get video delay"},
    {BoardSubfunction::SetChannelLockMode, 2, Payload::None, Answer::Fixed, 0, "set channel lock mode"},
    {BoardSubfunction::GetChannelLockMode, 1, Payload::None, Answer::Fixed, 4, "get channel lock mode"},
    {BoardSubfunction::Unused15, 0, Payload::None, Answer::Fixed, 0, "unused"},
    {BoardSubfunction::Unused16, 0, Payload::None, Answer::Fixed, 0, "unused"},
    {BoardSubfunction::UnusedSet17, 1, Payload::None, Answer::Fixed, 0, "unused set"},
    {BoardSubfunction::UnusedGet18, 0, Payload::None, Answer::Fixed, 4, "unused get"},
    {BoardSubfunction::SetGenlockMethod, 1, Payload::None, Answer::Fixed, 0, "set genlock method"},
    {BoardSubfunction::GetGenlockMethod, 0, Payload::None, Answer::Fixed, 4, "get genlock method"},
    {BoardSubfunction::SetChannelLockTestMode, 1, Payload::None, Answer::Fixed, 0, "set channel lock test mode"},
    {BoardSubfunction::GetChannelLockTestValue, 0, Payload::None, Answer::Fixed, 4, "get channel lock test value"},
    {BoardSubfunction::SetVideoOverlapEnable, 1, Payload::None, Answer::Fixed, 0, "set video overlap enable"},
    {BoardSubfunction::GetVideoOverlapEnable, 0, Payload::None, Answer::Fixed, 4, "get video overlap enable"},
    {BoardSubfunction::SetVideoOverlapPixels, 1, Payload::None, Answer::Fixed, 0, "set video overlap pixels"},
    {BoardSubfunction::GetVideoOverlapPixels, 0, Payload::None, Answer::Fixed, 4, "get video overlap pixels"},
    {BoardSubfunction::SetSensorMode, 1, Payload::None, Answer::Fixed, 0, "set sensor mode"},
    {BoardSubfunction::GetSensorMode, 0, Payload::None, Answer::Fixed, 4, "get sensor mode"},
    {BoardSubfunction::SetSyncMode, 1, Payload::None, Answer::Fixed, 0, "set sync mode"},
    {BoardSubfunction::GetSyncMode, 0, Payload::None, Answer::Fixed, 4, "get sync mode"},
    {BoardSubfunction::SetSpatialTilingMode, 1, Payload::None, Answer::Fixed, 0, "set spatial tiling mode"},
    {BoardSubfunction::GetSpatialTilingMode, 0, Payload::None, Answer::Fixed, 4, "get spatial tiling mode"},
    {BoardSubfunction::SetSpatialTile, 4, Payload::None, Answer::Fixed, 0, "set spatial tile"},
    {BoardSubfunction::GetSpatialTile, 0, Payload::None, Answer::Fixed, 16, "get spatial tile"},
    {BoardSubfunction::SetIntraSpatialTileMode, 1, Payload::None, Answer::Fixed, 0, "set intra spatial tile mode"},
    {BoardSubfunction::GetIntraSpatialTileMode, 0, Payload::None, Answer::Fixed, 4, "get intra spatial tile mode"},
    {BoardSubfunction::SetIntraSpatialTile, 5, Payload::None, Answer::Fixed, 0, "set intra spatial tile"},
    {BoardSubfunction::GetIntraSpatialTile, 0, Payload::None, Answer::Fixed, 20, "get intra spatial tile"},
    {BoardSubfunction::SetSupertilingMode, 1, Payload::None, Answer::Fixed, 0, "set supertiling mode"},
    {BoardSubfunction::GetSupertilingMode, 0, Payload::None, Answer::Fixed, 4, "get supertiling mode"},
    {BoardSubfunction::SetExtTIEnable, 1, Payload::None, Answer::Fixed, 0, "set ext TI enable"},
    {BoardSubfunction::GetExtTIEnable, 0, Payload::None, Answer::Fixed, 4, "get ext TI enable"},
    {BoardSubfunction::SetExtTIAttributes, 2, Payload::None, Answer::Fixed, 0, "set ext TI attributes"},
    {BoardSubfunction::GetExtTIAttributes, 0, Payload::None, Answer::Fixed, 8, "get ext TI attributes"},
    {BoardSubfunction::SetMultiChipAntialiasingMode, 1, Payload::None, Answer::Fixed, 0, "set multi-chip antialiasing mode"},
    {BoardSubfunction::GetMultiChipAntialiasingMode, 0, Payload::None, Answer::Fixed, 4, "get multi-chip antialiasing mode"},
    {BoardSubfunction::SetEnhancedVideoMode, 1, Payload::None, Answer::Fixed, 0, "set enhanced video mode"},
    {BoardSubfunction::GetEnhancedVideoMode, 0, Payload::None, Answer::Fixed, 4, "get enhanced video mode"},
    {BoardSubfunction::PreSetModeDynamic, 4, Payload::None, Answer::Fixed, 0, "pre-set mode dynamic"},
    {BoardSubfunction::SetModeDynamic, 1, Payload::None, Answer::Fixed, 0, "set mode dynamic"},
    {BoardSubfunction::VerticalSyncAlign, 0, Payload::None, Answer::Fixed, 4, "vertical sync align"},
    {BoardSubfunction::GetCurrentTiming, 0, Payload::None, Answer::Fixed, kDriverTimingBytes, "get current timing"},
    {BoardSubfunction::GetSensorBlock, 1, Payload::None, Answer::Fixed, kSensorBlockBytes, "get sensor block"},
    {BoardSubfunction::UnusedSet3C, 1, Payload::None, Answer::Fixed, 0, "unused set"},
    {BoardSubfunction::DumpEventFile, 0, Payload::None, Answer::Fixed, 0, "dump event file"},
};
// clang-format on

constexpr size_t kSubfunctionCount = sizeof(kBoardEscapes) / sizeof(kBoardEscapes[0]);

// The rows are dense and in code order, so a code indexes its row directly.
consteval bool rowsAreDense() {
    // Each row's position must equal its code's index, so a swapped, repeated or left-out row
    // fails at the first place that is off. The unused rows count as well: dropping Unused15, at
    // position 21, would move every later row up by one.
    for (size_t i = 0; i < kSubfunctionCount; ++i)
        if (platform::escape::boardSubfunctionIndex(kBoardEscapes[i].subfunction) != i)
            return false;
    return true;
}
// boardEscapeRow indexes without searching, so a table out of order would hand back another
// subfunction's sizes. This stops the build instead.
static_assert(rowsAreDense());
// The density check walks only the rows that exist, so a table with its last rows missing would
// still pass it. Comparing with the platform's count closes that gap.
static_assert(kSubfunctionCount == platform::escape::kBoardSubfunctionCount);
// Fixes the number itself, because the enumeration and the table could grow together and satisfy
// both checks above. The last valid index is 61, DumpEventFile.
static_assert(kSubfunctionCount == 62);

// The row of a subfunction; used at compile time by the builders.
constexpr const BoardEscapeRow& boardEscapeRow(BoardSubfunction subfunction) {
    // The index is unsigned, so the single upper bound below is enough to keep the lookup inside
    // the array.
    const uint32_t index = platform::escape::boardSubfunctionIndex(subfunction);
    if (index >= kSubfunctionCount)
        throw "unknown board escape subfunction"; // a compile error: callers evaluate it as a
                                                  // constant
    return kBoardEscapes[index];
}

// Total input size of a board escape with the given arguments and payload.
constexpr uint32_t boardEscapeInputBytes(uint32_t argWords, uint32_t payloadBytes) {
    // Header, then 4 bytes for each word, then the payload with no padding. SetSpatialTile takes 8
    // + 4 * 4 + 0 = 24 bytes and SetGammaRamp 8 + 4 * 1 + 6144 = 6156. The row is not looked up
    // here, so the caller's counts must agree with it.
    return 8 + 4 * argWords + payloadBytes;
}

} // namespace kt::zant::escape
