/*
 * Answers escapes that each have their own code and pass raw words without a header.
 * `directEscape` turns the code into a table index, checks both buffers against the row and calls
 * its handler, which changes or reads the direct registers. After a success it logs the settings
 * and records the last DCM or FIFO operation, so a refused request leaves no trace in either
 * place.
 */
#include "platform/sim/driver/direct_escape.h"

#include "platform/sim/description/escape_codes.h"
#include "platform/sim/driver/event_log.h"

#include <cstddef>

namespace kt::sim {
namespace {

using escapes::DirectEscape;

// The refusal value is the one board escapes use, so both families fail alike.
constexpr int32_t kDone = 1;
constexpr int32_t kRefused = escapes::kBoardFailure;

struct DirectRow;
using DirectHandler = int32_t (*)(const EscapeCall&, const DirectRow&);

struct DirectRow {
    DirectEscape code;
    uint32_t inSize;
    uint32_t outSize; // the resets' 4-byte output is preset by the caller and left alone
    DirectHandler handler;
    size_t fieldOffset; // into DirectRegisters
};

// The offset must be that of a `uint32_t` member, since the result is used as one in place. The
// LM80 rows carry a filler offset of 0, and their handlers don't call this.
uint32_t& fieldOf(const EscapeCall& call, const DirectRow& row) {
    auto* base = reinterpret_cast<uint8_t*>(&call.device.direct);
    return *reinterpret_cast<uint32_t*>(base + row.fieldOffset);
}

// Only the counter shows that a reset took place; the settings kept for the same DCMs are not
// cleared.
int32_t countReset(const EscapeCall& call, const DirectRow& row) {
    ++fieldOf(call, row);
    return kDone;
}

// Reading word 0 is valid because rows with this handler demand exactly 4 input bytes.
int32_t keepValue(const EscapeCall& call, const DirectRow& row) {
    fieldOf(call, row) = call.inWord(0);
    return kDone;
}

// {LM80 select, register} addresses one register; null when out of range.
uint32_t* lm80Register(const EscapeCall& call) {
    const uint32_t chip = call.inWord(0);
    const uint32_t address = call.inWord(1);
    // Both parts are checked, since a register number that is too large would otherwise reach into
    // the next chip's row.
    if (chip >= kLm80Chips || address >= kLm80Registers)
        return nullptr;
    return &call.device.direct.lm80[chip][address];
}

// Takes 12 bytes: chip, register and value. The value is stored as a full word, without being cut
// to a register's width.
int32_t setLm80(const EscapeCall& call, const DirectRow&) {
    uint32_t* slot = lm80Register(call);
    if (slot == nullptr)
        return kRefused;
    *slot = call.inWord(2);
    return kDone;
}

// The request's third word is 0; the value goes straight to the output.
int32_t getLm80(const EscapeCall& call, const DirectRow&) {
    const uint32_t* slot = lm80Register(call);
    if (slot == nullptr || call.inWord(2) != 0)
        return kRefused;
    call.putOutWord(0, *slot);
    return kDone;
}

#define KT_DIRECT(member) offsetof(DirectRegisters, member)

// clang-format off
constexpr DirectRow kDirectEscapes[] = {
    {DirectEscape::ResetMasterDCMs,             0,  4, countReset, KT_DIRECT(masterDcmResets)},
    {DirectEscape::SetMasterDCMsInput,          4,  0, keepValue,  KT_DIRECT(masterDcm[0])},
    {DirectEscape::SetMasterDCMsAnalog,         4,  0, keepValue,  KT_DIRECT(masterDcm[1])},
    {DirectEscape::SetMasterDCMsDualLink,       4,  0, keepValue,  KT_DIRECT(masterDcm[2])},
    {DirectEscape::SetMasterDCMsHighSingleLink, 4,  0, keepValue,  KT_DIRECT(masterDcm[3])},
    {DirectEscape::ResetSlaveDCMs,              0,  4, countReset, KT_DIRECT(slaveDcmResets)},
    {DirectEscape::SetSlaveDCMsInput,           4,  0, keepValue,  KT_DIRECT(slaveDcm[0])},
    {DirectEscape::SetSlaveDCMsAnalog,          4,  0, keepValue,  KT_DIRECT(slaveDcm[1])},
    {DirectEscape::SetSlaveDCMsDigital,         4,  0, keepValue,  KT_DIRECT(slaveDcm[2])},
    {DirectEscape::SetSlaveDCMsTertiary,        4,  0, keepValue,  KT_DIRECT(slaveDcm[3])},
    {DirectEscape::ResetMasterFifo,             0,  4, countReset, KT_DIRECT(masterFifoResets)},
    {DirectEscape::ResetSlaveFifo,              0,  4, countReset, KT_DIRECT(slaveFifoResets)},
    {DirectEscape::SetLM80Register,             12, 0, setLm80,    0},
    {DirectEscape::GetLM80Register,             12, 4, getLm80,    0},
};
// clang-format on

#undef KT_DIRECT

// Row i answers the direct escape i places after the first, so dispatch is
// one index.
constexpr bool tableIsDense() {
    // A row out of place fails the comparison inside the loop, and a missing last row fails the
    // final count.
    uint32_t index = 0;
    for (const DirectRow& row : kDirectEscapes)
        if (platform::escape::directEscapeIndex(row.code) != index++)
            return false;
    return index == platform::escape::kDirectEscapeCount;
}
static_assert(tableIsDense(), "one row per direct escape, in code order");

// The DCM controls come first, the FIFO resets after them, then the LM80s.
constexpr int32_t kLastDcm = escapes::wireValue(DirectEscape::SetSlaveDCMsTertiary);
// These limits work only while the codes keep this order, as `noteOperation` sorts operations by
// comparing numbers.
constexpr int32_t kLastFifo = escapes::wireValue(DirectEscape::ResetSlaveFifo);

// LM80 accesses lie above the last FIFO code and are not recorded. A reset has no input, perhaps
// not even a buffer, so its value is recorded as 0 instead of being read.
void noteOperation(const EscapeCall& call, int32_t code, const DirectRow& row) {
    if (code > kLastFifo)
        return;
    DirectOperation& last =
        code <= kLastDcm ? call.device.direct.lastDcm : call.device.direct.lastFifo;
    last.code = code;
    last.value = row.inSize != 0 ? call.inWord(0) : 0;
    ++last.count;
    last.unixSeconds = call.unixSeconds();
}

// Sizes must match exactly, and a pointer may be null only where its size is 0. Resets must
// therefore bring a 4-byte output buffer.
bool buffersMatch(const DirectRow& row, const EscapeCall& call) {
    return call.inSize == row.inSize && call.outSize == row.outSize &&
           (row.inSize == 0 || call.in != nullptr) && (row.outSize == 0 || call.out != nullptr);
}

} // namespace

int32_t directEscape(int32_t code, const EscapeCall& call) {
    // This check has to precede the cast and the table lookup, which have no bounds check of their
    // own.
    if (!escapes::isDirect(code))
        return kRefused;
    const DirectRow& row = kDirectEscapes[platform::escape::directEscapeIndex(DirectEscape(code))];
    if (!buffersMatch(row, call))
        return kRefused;
    const int32_t result = row.handler(call, row);
    // Every row without output has at least one input word, so word 0 can be read here. Resets and
    // the LM80 get have an output and are not logged; a reset still reaches `noteOperation` below.
    if (result != kRefused && row.outSize == 0)
        logEvent(call, code, 0, call.inWord(0));
    if (result != kRefused)
        noteOperation(call, code, row);
    return result;
}

} // namespace kt::sim
