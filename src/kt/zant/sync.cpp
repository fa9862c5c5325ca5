// Synchronisation and genlock: genlock, channel lock, swap pacing, video
// delay, sync signal form, vertical sync alignment, and the DCM and FIFO
// controls of the board's master and slave side. Each function is one row of
// the table below: the escape it sends, whether a stock adapter is refused,
// the range its checked argument must lie in, and how the driver's answer
// becomes the result. Every function tests in the same order: the stock
// rule, then its arguments, then the escape.
#include "kt/zant/cleanup_launch.h"
#include "kt/zant/context.h"
#include "kt/zant/escape.h"

#include <cstring>
#include <limits>

using namespace kt::zant;
using escape::BoardSubfunction;
using escape::DirectEscape;

namespace {

// The escape a function sends: a subfunction of the board escape, or a
// direct board escape (raw argument, no header).
struct SyncEscape {
    enum class Via : uint8_t { Board, Direct };
    Via via;
    BoardSubfunction subfunction{}; // Via::Board
    DirectEscape direct{};          // Via::Direct

    constexpr SyncEscape(BoardSubfunction board) : via(Via::Board), subfunction(board) {}
    constexpr SyncEscape(DirectEscape code) : via(Via::Direct), direct(code) {}
};

enum class Rule : uint8_t {
    Done,      // 0 when the escape succeeded, else 1
    Answer,    // 0 with the answer stored, else 1 and the out-parameter untouched
    AnswerOr2, // as Answer, but a failed escape is 2
    Status,    // 1 on failure; else the status is stored: 0 when it is 0, else 4
};

constexpr uint32_t kAnyValue = std::numeric_limits<uint32_t>::max();
constexpr int32_t kStatusNotZero = 4;

struct SyncRow {
    const char* function;
    SyncEscape escape;
    bool refusesStock;
    uint32_t low, high; // the checked argument's accepted range
    uint8_t argWords;
    Rule rule;
};

enum Fn : uint8_t {
    SetGenlockMode,
    GetGenlockMode,
    SetGenlockMethod,
    GetGenlockMethod,
    SetChanlockMode,
    GetChanlockMode,
    SetChanlockTestMode,
    GetChanlockTestValue,
    SetSwapInterval,
    GetSwapInterval,
    SetSwapTimeout,
    GetSwapTimeout,
    SetVideoDelay,
    GetVideoDelay,
    SetSyncMode,
    GetSyncMode,
    VerticalSyncAlign,
    ResetMasterDCMs,
    SetMasterDCMsInput,
    SetMasterDCMsAnalog,
    SetMasterDCMsDualLink,
    SetMasterDCMsHighSingleLink,
    ResetSlaveDCMs,
    SetSlaveDCMsInput,
    SetSlaveDCMsAnalog,
    SetSlaveDCMsDigital,
    SetSlaveDCMsTertiary,
    ResetMasterFifo,
    ResetSlaveFifo,
    kFunctionCount
};

constexpr uint32_t Any = kAnyValue;

// clang-format off
constexpr SyncRow kRows[] = {
    {"zantSetGenlockMode",              BoardSubfunction::SetGenlockMode,          true,  0, 2,   1, Rule::Done},
    {"zantGetGenlockMode",              BoardSubfunction::GetGenlockMode,          true,  0, Any, 0, Rule::Answer},
    {"zantSetGenlockMethod",            BoardSubfunction::SetGenlockMethod,        true,  1, 2,   1, Rule::Done},
    {"zantGetGenlockMethod",            BoardSubfunction::GetGenlockMethod,        true,  0, Any, 0, Rule::Answer},
    {"zantSetChanlockMode",             BoardSubfunction::SetChannelLockMode,      true,  0, 4,   2, Rule::Done},
    {"zantGetChanlockMode",             BoardSubfunction::GetChannelLockMode,      true,  0, Any, 1, Rule::Answer},
    {"zantSetChanlockTestMode",         BoardSubfunction::SetChannelLockTestMode,  true,  0, Any, 1, Rule::Done},
    {"zantGetChanlockTestValue",        BoardSubfunction::GetChannelLockTestValue, true,  0, Any, 0, Rule::Answer},
    {"zantSetSwapInterval",             BoardSubfunction::SetSwapInterval,         true,  0, Any, 1, Rule::Done},
    {"zantGetSwapInterval",             BoardSubfunction::GetSwapInterval,         true,  0, Any, 0, Rule::Answer},
    {"zantSetSwapTimeout",              BoardSubfunction::SetSwapTimeout,          true,  0, Any, 1, Rule::Done},
    {"zantGetSwapTimeout",              BoardSubfunction::GetSwapTimeout,          true,  0, Any, 0, Rule::Answer},
    {"zantSetVideoDelay",               BoardSubfunction::SetVideoDelay,           true,  0, 1,   2, Rule::Done},
    {"zantGetVideoDelay",               BoardSubfunction::GetVideoDelay,           true,  0, 1,   1, Rule::Answer},
    {"zantSetSyncMode",                 BoardSubfunction::SetSyncMode,             true,  0, 2,   1, Rule::Done},
    {"zantGetSyncMode",                 BoardSubfunction::GetSyncMode,             true,  0, Any, 0, Rule::AnswerOr2},
    {"zantVerticalSyncAlign",           BoardSubfunction::VerticalSyncAlign,       true,  0, Any, 0, Rule::Status},
    {"zantResetMasterDCMs",             DirectEscape::ResetMasterDCMs,             false, 0, Any, 0, Rule::Done},
    {"zantSetMasterDCMsInput",          DirectEscape::SetMasterDCMsInput,          false, 0, Any, 1, Rule::Done},
    {"zantSetMasterDCMsAnalog",         DirectEscape::SetMasterDCMsAnalog,         false, 0, Any, 1, Rule::Done},
    {"zantSetMasterDCMsDualLink",       DirectEscape::SetMasterDCMsDualLink,       false, 0, Any, 1, Rule::Done},
    {"zantSetMasterDCMsHighSingleLink", DirectEscape::SetMasterDCMsHighSingleLink, false, 0, Any, 1, Rule::Done},
    {"zantResetSlaveDCMs",              DirectEscape::ResetSlaveDCMs,              false, 0, Any, 0, Rule::Done},
    {"zantSetSlaveDCMsInput",           DirectEscape::SetSlaveDCMsInput,           false, 0, Any, 1, Rule::Done},
    {"zantSetSlaveDCMsAnalog",          DirectEscape::SetSlaveDCMsAnalog,          false, 0, Any, 1, Rule::Done},
    {"zantSetSlaveDCMsDigital",         DirectEscape::SetSlaveDCMsDigital,         false, 0, Any, 1, Rule::Done},
    {"zantSetSlaveDCMsTertiary",        DirectEscape::SetSlaveDCMsTertiary,        false, 0, Any, 1, Rule::Done},
    {"zantResetMasterFifo",             DirectEscape::ResetMasterFifo,             false, 0, Any, 0, Rule::Done},
    {"zantResetSlaveFifo",              DirectEscape::ResetSlaveFifo,              false, 0, Any, 0, Rule::Done},
};
// clang-format on

static_assert(std::size(kRows) == kFunctionCount);

// Every board row sends the words and expects the answer that the driver's
// subfunction table gives it.
consteval bool rowsMatchTheDriver() {
    for (const SyncRow& row : kRows) {
        if (row.escape.via != SyncEscape::Via::Board)
            continue;
        const escape::BoardEscapeRow& board = escape::boardEscapeRow(row.escape.subfunction);
        const uint32_t answerBytes = row.rule == Rule::Done ? 0 : 4;
        if (board.argWords != row.argWords || board.answerBytes != answerBytes)
            return false;
    }
    return true;
}
static_assert(rowsMatchTheDriver());

// The request of one call: the argument that the row checks, the words sent.
struct Request {
    uint32_t checked = 0;
    uint32_t words[2] = {};
};

bool sendRow(const SyncRow& row, ZantContext context, const Request& request, uint32_t* answer) {
    if (row.escape.via == SyncEscape::Via::Board)
        return escape::sendBoardEscape(context->hdc, row.escape.subfunction, request.words,
                                       row.argWords, nullptr, 0, answer, answer != nullptr ? 4 : 0);
    if (row.argWords == 0) {
        uint32_t ignored = 0; // the resets' output: preset to 0, never read
        return escape::sendDirectEscape(context->hdc, row.escape.direct, nullptr, 0, &ignored, 4);
    }
    return escape::sendDirectEscape(context->hdc, row.escape.direct, request.words, 4, nullptr, 0);
}

// Runs one row. `out` is the out-parameter of a get (4 bytes), null for a set.
int32_t run(Fn fn, ZantContext context, const Request& request, void* out = nullptr) {
    const SyncRow& row = kRows[fn];
    if (auto refused = row.refusesStock ? refuseStockAdapter(context) : refuseNullContext(context))
        return *refused;
    if (request.checked < row.low || request.checked > row.high)
        return ZANT_INVALID_PARAMETER;
    const bool answers = row.rule != Rule::Done;
    if (answers && out == nullptr)
        return ZANT_INVALID_PARAMETER;
    uint32_t answer = 0;
    if (!sendRow(row, context, request, answers ? &answer : nullptr))
        return row.rule == Rule::AnswerOr2 ? ZANT_FUNCTION_NOT_SUPPORTED : ZANT_INVALID_PARAMETER;
    if (answers)
        std::memcpy(out, &answer, 4);
    if (row.rule == Rule::Status && answer != 0)
        return kStatusNotZero;
    return ZANT_NO_ERROR;
}

Request value(uint32_t word) {
    return {word, {word, 0}};
}

Request signedValue(int32_t word) {
    return value(uint32_t(word));
}

Request none() {
    return {};
}

} // namespace

extern "C" {

// After the driver has taken the mode, the cleanup program runs on the
// interactive desktop; the mode stays set whatever happens there.
ZANT_API int32_t ZANT_CALL zantSetGenlockMode(ZantContext context, uint32_t mode) {
    const int32_t result = run(SetGenlockMode, context, value(mode));
    return result == ZANT_NO_ERROR ? runCleanupProgram() : result;
}

ZANT_API int32_t ZANT_CALL zantGetGenlockMode(ZantContext context, uint32_t* mode) {
    return run(GetGenlockMode, context, none(), mode);
}

ZANT_API int32_t ZANT_CALL zantSetGenlockMethod(ZantContext context, uint32_t method) {
    return run(SetGenlockMethod, context, value(method));
}

ZANT_API int32_t ZANT_CALL zantGetGenlockMethod(ZantContext context, uint32_t* method) {
    return run(GetGenlockMethod, context, none(), method);
}

// The driver's channel lock is addressed by a first word that is always 0.
ZANT_API int32_t ZANT_CALL zantSetChanlockMode(ZantContext context, uint32_t mode) {
    return run(SetChanlockMode, context, {mode, {0, mode}});
}

ZANT_API int32_t ZANT_CALL zantGetChanlockMode(ZantContext context, uint32_t* mode) {
    return run(GetChanlockMode, context, none(), mode);
}

ZANT_API int32_t ZANT_CALL zantSetChanlockTestMode(ZantContext context, uint32_t testMode) {
    return run(SetChanlockTestMode, context, value(testMode));
}

ZANT_API int32_t ZANT_CALL zantGetChanlockTestValue(ZantContext context, uint32_t* testValue) {
    return run(GetChanlockTestValue, context, none(), testValue);
}

ZANT_API int32_t ZANT_CALL zantSetSwapInterval(ZantContext context, uint32_t interval) {
    return run(SetSwapInterval, context, value(interval));
}

ZANT_API int32_t ZANT_CALL zantGetSwapInterval(ZantContext context, uint32_t* interval) {
    return run(GetSwapInterval, context, none(), interval);
}

ZANT_API int32_t ZANT_CALL zantSetSwapTimeout(ZantContext context, uint32_t timeout) {
    return run(SetSwapTimeout, context, value(timeout));
}

ZANT_API int32_t ZANT_CALL zantGetSwapTimeout(ZantContext context, uint32_t* timeout) {
    return run(GetSwapTimeout, context, none(), timeout);
}

ZANT_API int32_t ZANT_CALL zantSetVideoDelay(ZantContext context, uint32_t output, uint32_t delay) {
    return run(SetVideoDelay, context, {output, {output, delay}});
}

ZANT_API int32_t ZANT_CALL zantGetVideoDelay(ZantContext context, uint32_t output,
                                             uint32_t* delay) {
    return run(GetVideoDelay, context, value(output), delay);
}

ZANT_API int32_t ZANT_CALL zantVerticalSyncAlign(ZantContext context, int32_t* status) {
    return run(VerticalSyncAlign, context, none(), status);
}

ZANT_API int32_t ZANT_CALL zantSetSyncMode(ZantContext context, uint32_t mode) {
    return run(SetSyncMode, context, value(mode));
}

ZANT_API int32_t ZANT_CALL zantGetSyncMode(ZantContext context, uint32_t* mode) {
    return run(GetSyncMode, context, none(), mode);
}

ZANT_API int32_t ZANT_CALL zantResetMasterDCMs(ZantContext context) {
    return run(ResetMasterDCMs, context, none());
}

ZANT_API int32_t ZANT_CALL zantSetMasterDCMsInput(ZantContext context, int32_t value) {
    return run(SetMasterDCMsInput, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantSetMasterDCMsAnalog(ZantContext context, int32_t value) {
    return run(SetMasterDCMsAnalog, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantSetMasterDCMsDualLink(ZantContext context, int32_t value) {
    return run(SetMasterDCMsDualLink, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantSetMasterDCMsHighSingleLink(ZantContext context, int32_t value) {
    return run(SetMasterDCMsHighSingleLink, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantResetSlaveDCMs(ZantContext context) {
    return run(ResetSlaveDCMs, context, none());
}

ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsInput(ZantContext context, int32_t value) {
    return run(SetSlaveDCMsInput, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsAnalog(ZantContext context, int32_t value) {
    return run(SetSlaveDCMsAnalog, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsDigital(ZantContext context, int32_t value) {
    return run(SetSlaveDCMsDigital, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsTertiary(ZantContext context, int32_t value) {
    return run(SetSlaveDCMsTertiary, context, signedValue(value));
}

ZANT_API int32_t ZANT_CALL zantResetMasterFifo(ZantContext context) {
    return run(ResetMasterFifo, context, none());
}

ZANT_API int32_t ZANT_CALL zantResetSlaveFifo(ZantContext context) {
    return run(ResetSlaveFifo, context, none());
}

} // extern "C"
