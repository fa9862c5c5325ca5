// The board escape: one row per subfunction (named in seam/escape_codes.h),
// in code order, giving the request and answer sizes the driver accepts and
// the handler that acts on the driver state. A new subfunction is a new row.
#pragma once

#include "platform/sim/driver/escape_call.h"
#include "seam/escape_codes.h"

#include <span>

namespace kt::sim {

struct SubfunctionRow;

// What a handler gets: the call, its row, and the argument bytes after the
// 8-byte header.
struct BoardRequest {
    const EscapeCall& call;
    const SubfunctionRow& row;
    const uint8_t* args;
    uint32_t argBytes;

    uint32_t arg(size_t index) const {
        uint32_t word;
        std::memcpy(&word, args + 4 * index, 4);
        return word;
    }
    uint8_t* field() const;
};

// Non-zero: success (the answer is written); 0: refused, nothing changed.
using BoardHandler = int32_t (*)(const BoardRequest&);

inline constexpr uint32_t kVariableInput = UINT32_MAX;     // 8 + 44n: custom mode records
inline constexpr uint32_t kCallerSizedOutput = UINT32_MAX; // n x 44, n up to the count held

struct SubfunctionRow {
    platform::escape::BoardSubfunction code;
    uint32_t inSize;  // total request size, header included
    uint32_t outSize; // answer size; 0 when the subfunction answers nothing
    BoardHandler handler;
    size_t fieldOffset; // the BoardRegisters field the handler keeps or answers
    uint32_t fieldBytes;
    uint32_t indexLimit; // indexed rows: the first argument word must be below it
    const char* name;
};

std::span<const SubfunctionRow> subfunctionTable();

// Answers one board escape on a board's driver.
int32_t boardEscape(const EscapeCall& call);

} // namespace kt::sim
