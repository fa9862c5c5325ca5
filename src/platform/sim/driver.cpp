/*
 * Routes an escape to the query, board or direct handler according to its code and the adapter's
 * kind, with injected faults applied around that choice. `driverEscape` looks for a fault first,
 * since one kind must stop the request before it touches device state and the other must let it
 * run.
 */
#include "platform/sim/driver.h"

#include "platform/sim/board_escape.h"
#include "platform/sim/direct_escape.h"
#include "platform/sim/escape_codes.h"
#include "platform/sim/query_escape.h"

namespace kt::sim {
namespace {

constexpr int32_t kNegativeAnswer = -1;

// Boards answer every family, stock heads only the driver query escape, other
// adapters none; a refused escape answers its family's failure value.
int32_t answer(int32_t code, const EscapeCall& call) {
    const AdapterKind kind = call.description.kind;
    if (code == escapes::kQuery && kind != AdapterKind::Other)
        return queryEscape(call);
    if (kind != AdapterKind::Board)
        return escapes::failureOf(code);
    if (code == escapes::kBoard)
        return boardEscape(call);
    return directEscape(code, call);
}

// The first matching slot wins. A fault tied to one subfunction needs a request of at least 8
// bytes, because the code sits in the second word; a shorter request matches only slots that cover
// every subfunction.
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
