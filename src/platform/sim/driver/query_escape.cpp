#include "platform/sim/driver/query_escape.h"

#include "platform/sim/description/escape_codes.h"

#include <algorithm>

namespace kt::sim {
namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kRefused = escapes::kQueryFailure;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kPathAnswerBytes = 1288;
constexpr uint32_t kPathFirstByte = 4;
constexpr char kPathFiller = '*'; // what follows the path when the NUL is left out

// The registry key path below HKEY_LOCAL_MACHINE, NUL-terminated from byte 4.
int32_t answerRegistryPath(const EscapeCall& call) {
    if (call.inWord(2) != 0)
        return kRefused;
    const std::string& path = call.description.driverKey;
    uint8_t* text = call.out + kPathFirstByte;
    const uint32_t room = kPathAnswerBytes - kPathFirstByte;
    std::memset(text, call.switches.pathNoNul != 0 ? kPathFiller : 0, room);
    std::memcpy(text, path.data(), std::min<size_t>(path.size(), room - 1));
    return kDone;
}

int32_t answerDeviceId(const EscapeCall& call) {
    if (call.inWord(2) != 0)
        return kRefused;
    call.putOutWord(1, call.description.deviceId);
    return kDone;
}

// The stock gamma payload: {1032, 256 entries of r, g, b, 0, 0}. The head
// the request was sent to keeps it; word 2 names the output.
int32_t keepStockGamma(const EscapeCall& call) {
    if (call.inWord(2) >= kOutputs || call.inWord(4) != kStockGammaBytes)
        return kRefused;
    StockGamma& gamma = call.device.stockGamma;
    std::memcpy(gamma.payload, call.in + kHeaderBytes, kStockGammaBytes);
    gamma.loaded = 1;
    return kDone;
}

struct QueryRow {
    escapes::QuerySubfunction subfunction;
    uint32_t inSize;
    uint32_t outSize; // 0: no answer
    int32_t (*handler)(const EscapeCall&);
};

constexpr QueryRow kQueries[] = {
    {escapes::QuerySubfunction::GetRegistryPath, kHeaderBytes, kPathAnswerBytes,
     answerRegistryPath},
    {escapes::QuerySubfunction::GetDeviceId, kHeaderBytes, 12, answerDeviceId},
    {escapes::QuerySubfunction::SetStockGammaRamp, kHeaderBytes + kStockGammaBytes, 0,
     keepStockGamma},
};

const QueryRow* findRow(uint32_t subfunction) {
    for (const QueryRow& row : kQueries)
        if (escapes::wireValue(row.subfunction) == subfunction)
            return &row;
    return nullptr;
}

// The caller presets output word 0 to the output's size.
bool answerBufferMatches(const QueryRow& row, const EscapeCall& call) {
    if (call.outSize != row.outSize)
        return false;
    if (row.outSize == 0)
        return true;
    if (call.out == nullptr)
        return false;
    uint32_t presetSize;
    std::memcpy(&presetSize, call.out, 4);
    return presetSize == row.outSize;
}

} // namespace

int32_t queryEscape(const EscapeCall& call) {
    if (call.in == nullptr || call.inSize < kHeaderBytes || call.inWord(0) != call.inSize ||
        call.inWord(3) != 0)
        return kRefused;
    const QueryRow* row = findRow(call.inWord(1));
    if (row == nullptr || call.inSize != row->inSize || !answerBufferMatches(*row, call))
        return kRefused;
    return row->handler(call);
}

} // namespace kt::sim
