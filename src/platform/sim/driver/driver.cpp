#include "platform/sim/driver/driver.h"

#include "platform/sim/description/escape_codes.h"
#include "platform/sim/driver/board_escape.h"
#include "platform/sim/driver/direct_escape.h"
#include "platform/sim/driver/query_escape.h"

namespace kt::sim {
namespace {

constexpr int32_t kNegativeAnswer = -1;

// A stock driver keeps the gamma values the library hands it after a stock
// ramp: getting and setting them is all it answers of the board escape.
bool stockAnswers(int32_t code, const EscapeCall& call) {
    using escapes::BoardSubfunction;
    if (code != escapes::kBoardEscape || call.in == nullptr || call.inSize < 8)
        return false;
    const uint32_t subfunction = call.inWord(1);
    return subfunction == escapes::wireValue(BoardSubfunction::GetGammaValues) ||
           subfunction == escapes::wireValue(BoardSubfunction::SetGammaValues);
}

// Boards answer every family, stock heads the driver query escape and the
// gamma values, other adapters none; a refused escape answers its family's
// failure value.
int32_t answer(int32_t code, const EscapeCall& call) {
    const AdapterKind kind = call.description.kind;
    if (code == escapes::kDriverQueryEscape && kind != AdapterKind::Other)
        return queryEscape(call);
    if (kind == AdapterKind::Stock && stockAnswers(code, call))
        return boardEscape(call);
    if (kind != AdapterKind::Board)
        return escapes::failureOf(code);
    if (code == escapes::kBoardEscape)
        return boardEscape(call);
    return directEscape(code, call);
}

const EscapeFaultSlot* matchingFault(int32_t code, const EscapeCall& call) {
    const Switches& switches = call.switches;
    if (switches.escapeFaultCount == 0)
        return nullptr;
    const bool hasSubfunction =
        escapes::hasSubfunction(code) && call.in != nullptr && call.inSize >= 8;
    const uint32_t subfunction = hasSubfunction ? call.inWord(1) : 0;
    for (uint32_t i = 0; i < switches.escapeFaultCount && i < kMaxEscapeFaults; ++i) {
        const EscapeFaultSlot& fault = switches.escapeFaults[i];
        if (fault.code == code &&
            (fault.everySubfunction != 0 || (hasSubfunction && fault.subfunction == subfunction)))
            return &fault;
    }
    return nullptr;
}

} // namespace

int32_t driverEscape(int32_t code, const EscapeCall& call) {
    const EscapeFaultSlot* fault = matchingFault(code, call);
    if (fault != nullptr && fault->action == uint32_t(EscapeAction::Fail))
        return escapes::failureOf(code);
    const int32_t result = answer(code, call);
    // A negative answer follows a request the driver carried out.
    if (fault != nullptr && result != escapes::failureOf(code))
        return kNegativeAnswer;
    return result;
}

} // namespace kt::sim
