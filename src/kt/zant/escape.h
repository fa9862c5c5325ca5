// Escape transport: every request to the boards' display driver and every
// answer from it travels as a driver escape on a display device context.
// Three families share this file: the driver query escape (0 is success), the
// board escape with its subfunction table (non-zero is success, negative
// included), and the direct board escapes (one escape code per operation).
// Their codes and subfunctions are named in seam/escape_codes.h.
#pragma once

#include "kt/zant/board_escape_table.h"
#include "seam/escape_codes.h"
#include "seam/platform.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kt::zant::escape {

using platform::DeviceContext;
using platform::escape::DirectEscape;
using platform::escape::kBoardEscape;
using platform::escape::kDriverQueryEscape;
using platform::escape::QuerySubfunction;
using platform::escape::wireValue;

constexpr uint32_t kDriverQueryHeaderBytes = 16;
constexpr uint32_t kBoardHeaderBytes = 8;

// The registry path answer: 1288 output bytes, the path from byte 4, at most
// 1283 characters (bytes 4 to 1286) when the driver leaves out the NUL.
constexpr int32_t kRegistryPathAnswerBytes = 1288;
constexpr size_t kRegistryPathMaxLength = 1283;

// Success senses of the two answer conventions.
constexpr bool driverQuerySucceeded(int32_t result) {
    return result == 0;
}
constexpr bool boardEscapeSucceeded(int32_t result) {
    return result != 0;
}

// Driver query escape sender. Builds the 16-byte header {16 + payloadLength,
// subfunction, parameter, 0} followed by the payload (in one heap buffer when
// there is a payload), zero-fills the output and presets its word 0 to
// outSize, and returns ExtEscape's raw value. A failed allocation returns a
// non-zero value (failure) without calling the driver.
int32_t sendDriverQuery(DeviceContext dc, QuerySubfunction subfunction, uint32_t parameter,
                        const void* payload, uint32_t payloadLength, int32_t outSize, void* out);

// Sends one board escape: header {8 + 4 * argCount (+ payloadLength),
// subfunction}, the argument words, then an optional raw payload. The answer
// goes into `answer` (answerBytes long, or none). Returns true when the
// driver's result is non-zero. `answer` is the caller's scratch buffer; the
// typed builders below copy it out only on success.
bool sendBoardEscape(DeviceContext dc, BoardSubfunction subfunction, const uint32_t* args,
                     uint32_t argCount, const void* payload, uint32_t payloadLength, void* answer,
                     uint32_t answerBytes);

// Sends a direct board escape with a raw argument and answer; true when the
// driver's result is non-zero.
bool sendDirectEscape(DeviceContext dc, DirectEscape code, const void* in, int32_t inSize,
                      void* out, int32_t outSize);

// ---------------------------------------------------------------------------
// Typed board escape builders, checked against the subfunction table at
// compile time: the argument count and answer size must match the row.
// ---------------------------------------------------------------------------

template <typename T>
concept Word = sizeof(T) == 4 && std::is_trivially_copyable_v<T>;

// A set: argument words, no answer.
template <BoardSubfunction Subfunction, Word... Args>
bool boardSet(DeviceContext dc, Args... args) {
    constexpr const BoardEscapeRow& row = boardEscapeRow(Subfunction);
    static_assert(row.argWords == sizeof...(Args), "argument count differs from the table");
    static_assert(row.answerBytes == 0 && row.payload == Payload::None, "not a plain set");
    std::array<uint32_t, sizeof...(Args)> words{};
    size_t i = 0;
    ((std::memcpy(&words[i++], &args, 4)), ...);
    return sendBoardEscape(dc, Subfunction, words.data(), uint32_t(words.size()), nullptr, 0,
                           nullptr, 0);
}

// A get: argument words, then one out-parameter per answer word, written in
// answer order only when the escape succeeded.
template <BoardSubfunction Subfunction, size_t ArgCount, Word... Outs>
bool boardGet(DeviceContext dc, const std::array<uint32_t, ArgCount>& args, Outs*... outs) {
    constexpr const BoardEscapeRow& row = boardEscapeRow(Subfunction);
    static_assert(row.argWords == ArgCount, "argument count differs from the table");
    static_assert(row.answerBytes == 4 * sizeof...(Outs), "answer size differs from the table");
    std::array<uint32_t, sizeof...(Outs)> answer{};
    if (!sendBoardEscape(dc, Subfunction, args.data(), uint32_t(ArgCount), nullptr, 0,
                         answer.data(), row.answerBytes))
        return false;
    size_t i = 0;
    ((std::memcpy(outs, &answer[i++], 4)), ...);
    return true;
}

template <BoardSubfunction Subfunction, Word... Outs>
bool boardGet(DeviceContext dc, Outs*... outs) {
    return boardGet<Subfunction>(dc, std::array<uint32_t, 0>{}, outs...);
}

} // namespace kt::zant::escape
