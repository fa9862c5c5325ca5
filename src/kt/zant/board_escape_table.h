// The board driver's escape subfunctions (escape 0x6000060), one row each:
// how many argument words follow the 8-byte header, what raw payload follows
// them, and how many answer bytes come back. The builders check their calls
// against these rows at compile time, so a packet can only be built the way
// the driver reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kt::zant::escape {

enum class Payload : uint8_t {
    None,
    GammaRamp,     // the 6144-byte board gamma ramp after the output index
    TimingRecords, // n driver timing records of 44 bytes each
};

enum class Answer : uint8_t {
    Fixed,    // answerBytes bytes
    Variable, // the caller's size (custom mode records)
};

struct BoardEscapeRow {
    uint32_t subfunction;
    uint8_t argWords;
    Payload payload;
    Answer answer;
    uint32_t answerBytes;
    const char* purpose;
};

constexpr uint32_t kGammaRampBytes = 6144;
constexpr uint32_t kDriverTimingBytes = 44;
constexpr uint32_t kSensorBlockBytes = 10;

// clang-format off
inline constexpr BoardEscapeRow kBoardEscapes[] = {
    {0x80000000, 1, Payload::None, Answer::Fixed, 12, "get gamma values"},
    {0x80000001, 4, Payload::None, Answer::Fixed, 0, "set gamma values"},
    {0x80000002, 2, Payload::None, Answer::Fixed, 4, "get gamma enable"},
    {0x80000003, 3, Payload::None, Answer::Fixed, 0, "set gamma enable"},
    {0x80000004, 1, Payload::GammaRamp, Answer::Fixed, 0, "set gamma ramp"},
    {0x80000005, 1, Payload::None, Answer::Fixed, kGammaRampBytes, "get gamma ramp"},
    {0x80000006, 0, Payload::None, Answer::Fixed, 4, "get custom mode count"},
    {0x80000007, 0, Payload::None, Answer::Variable, 0, "get custom modes"},
    {0x80000008, 0, Payload::TimingRecords, Answer::Fixed, 0, "set custom modes"},
    {0x80000009, 0, Payload::None, Answer::Fixed, 4, "get device id"},
    {0x8000000A, 0, Payload::None, Answer::Fixed, 4, "get number of chips"},
    {0x8000000B, 1, Payload::None, Answer::Fixed, 0, "set genlock mode"},
    {0x8000000C, 0, Payload::None, Answer::Fixed, 4, "get genlock mode"},
    {0x8000000D, 1, Payload::None, Answer::Fixed, 0, "set swap interval"},
    {0x8000000E, 0, Payload::None, Answer::Fixed, 4, "get swap interval"},
    {0x8000000F, 1, Payload::None, Answer::Fixed, 0, "set swap timeout"},
    {0x80000010, 0, Payload::None, Answer::Fixed, 4, "get swap timeout"},
    {0x80000011, 2, Payload::None, Answer::Fixed, 0, "set video delay"},
    {0x80000012, 1, Payload::None, Answer::Fixed, 4, "get video delay"},
    {0x80000013, 2, Payload::None, Answer::Fixed, 0, "set channel lock mode"},
    {0x80000014, 1, Payload::None, Answer::Fixed, 4, "get channel lock mode"},
    {0x80000015, 0, Payload::None, Answer::Fixed, 0, "unused"},
    {0x80000016, 0, Payload::None, Answer::Fixed, 0, "unused"},
    {0x80000017, 1, Payload::None, Answer::Fixed, 0, "unused set"},
    {0x80000018, 0, Payload::None, Answer::Fixed, 4, "unused get"},
    {0x80000019, 1, Payload::None, Answer::Fixed, 0, "set genlock method"},
    {0x8000001A, 0, Payload::None, Answer::Fixed, 4, "get genlock method"},
    {0x8000001B, 1, Payload::None, Answer::Fixed, 0, "set channel lock test mode"},
    {0x8000001C, 0, Payload::None, Answer::Fixed, 4, "get channel lock test value"},
    {0x8000001D, 1, Payload::None, Answer::Fixed, 0, "set video overlap enable"},
    {0x8000001E, 0, Payload::None, Answer::Fixed, 4, "get video overlap enable"},
    {0x8000001F, 1, Payload::None, Answer::Fixed, 0, "set video overlap pixels"},
    {0x80000020, 0, Payload::None, Answer::Fixed, 4, "get video overlap pixels"},
    {0x80000021, 1, Payload::None, Answer::Fixed, 0, "set sensor mode"},
    {0x80000022, 0, Payload::None, Answer::Fixed, 4, "get sensor mode"},
    {0x80000023, 1, Payload::None, Answer::Fixed, 0, "set sync mode"},
    {0x80000024, 0, Payload::None, Answer::Fixed, 4, "get sync mode"},
    {0x80000025, 1, Payload::None, Answer::Fixed, 0, "set spatial tiling mode"},
    {0x80000026, 0, Payload::None, Answer::Fixed, 4, "get spatial tiling mode"},
    {0x80000027, 4, Payload::None, Answer::Fixed, 0, "set spatial tile"},
    {0x80000028, 0, Payload::None, Answer::Fixed, 16, "get spatial tile"},
    {0x80000029, 1, Payload::None, Answer::Fixed, 0, "set intra spatial tile mode"},
    {0x8000002A, 0, Payload::None, Answer::Fixed, 4, "get intra spatial tile mode"},
    {0x8000002B, 5, Payload::None, Answer::Fixed, 0, "set intra spatial tile"},
    {0x8000002C, 0, Payload::None, Answer::Fixed, 20, "get intra spatial tile"},
    {0x8000002D, 1, Payload::None, Answer::Fixed, 0, "set supertiling mode"},
    {0x8000002E, 0, Payload::None, Answer::Fixed, 4, "get supertiling mode"},
    {0x8000002F, 1, Payload::None, Answer::Fixed, 0, "set ext TI enable"},
    {0x80000030, 0, Payload::None, Answer::Fixed, 4, "get ext TI enable"},
    {0x80000031, 2, Payload::None, Answer::Fixed, 0, "set ext TI attributes"},
    {0x80000032, 0, Payload::None, Answer::Fixed, 8, "get ext TI attributes"},
    {0x80000033, 1, Payload::None, Answer::Fixed, 0, "set multi-chip antialiasing mode"},
    {0x80000034, 0, Payload::None, Answer::Fixed, 4, "get multi-chip antialiasing mode"},
    {0x80000035, 1, Payload::None, Answer::Fixed, 0, "set enhanced video mode"},
    {0x80000036, 0, Payload::None, Answer::Fixed, 4, "get enhanced video mode"},
    {0x80000037, 4, Payload::None, Answer::Fixed, 0, "pre-set mode dynamic"},
    {0x80000038, 1, Payload::None, Answer::Fixed, 0, "set mode dynamic"},
    {0x80000039, 0, Payload::None, Answer::Fixed, 4, "vertical sync align"},
    {0x8000003A, 0, Payload::None, Answer::Fixed, kDriverTimingBytes, "get current timing"},
    {0x8000003B, 1, Payload::None, Answer::Fixed, kSensorBlockBytes, "get sensor block"},
    {0x8000003C, 1, Payload::None, Answer::Fixed, 0, "unused set"},
    {0x8000003D, 0, Payload::None, Answer::Fixed, 0, "dump event file"},
};
// clang-format on

constexpr uint32_t kFirstSubfunction = 0x80000000;
constexpr size_t kSubfunctionCount = sizeof(kBoardEscapes) / sizeof(kBoardEscapes[0]);

// The rows are dense and in code order, so a code indexes its row directly.
consteval bool rowsAreDense() {
    for (size_t i = 0; i < kSubfunctionCount; ++i)
        if (kBoardEscapes[i].subfunction != kFirstSubfunction + i)
            return false;
    return true;
}
static_assert(rowsAreDense());
static_assert(kSubfunctionCount == 62);

// The row of a subfunction; used at compile time by the builders.
constexpr const BoardEscapeRow& boardEscapeRow(uint32_t subfunction) {
    if (subfunction < kFirstSubfunction || subfunction - kFirstSubfunction >= kSubfunctionCount)
        throw "unknown board escape subfunction"; // a compile error: callers evaluate it as a constant
    return kBoardEscapes[subfunction - kFirstSubfunction];
}

// Total input size of a board escape with the given arguments and payload.
constexpr uint32_t boardEscapeInputBytes(uint32_t argWords, uint32_t payloadBytes) {
    return 8 + 4 * argWords + payloadBytes;
}

} // namespace kt::zant::escape
