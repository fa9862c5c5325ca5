// The escape codes and subfunctions the simulated display driver answers.
#pragma once

#include <cstdint>

namespace kt::sim::escapes {

// Driver query escape: 16-byte header, 0 answers success.
constexpr int32_t kQuery = 0x7306;
constexpr uint32_t kQueryRegistryPath = 0x110004;
constexpr uint32_t kQueryDeviceId = 0x140005;
constexpr uint32_t kQueryStockGamma = 0x120007;

// Board escape: 8-byte header {size, subfunction}, non-zero answers success.
constexpr int32_t kBoard = 0x6000060;
constexpr uint32_t kFirstSubfunction = 0x80000000;
constexpr uint32_t kLastSubfunction = 0x8000003D;
constexpr uint32_t kGetGammaValues = 0x80000000;
constexpr uint32_t kSetGammaValues = 0x80000001;

// Direct board escapes: one code per operation, no header.
constexpr int32_t kFirstDirect = 0x600003A;
constexpr int32_t kLastDirect = 0x6000047;

// What each family answers when it refuses a request.
constexpr int32_t kQueryFailure = 1;
constexpr int32_t kBoardFailure = 0;

constexpr bool isDirect(int32_t code) {
    return code >= kFirstDirect && code <= kLastDirect;
}
constexpr bool hasSubfunction(int32_t code) {
    return code == kQuery || code == kBoard;
}
constexpr bool isKnown(int32_t code) {
    return hasSubfunction(code) || isDirect(code);
}
constexpr int32_t failureOf(int32_t code) {
    return code == kQuery ? kQueryFailure : kBoardFailure;
}

} // namespace kt::sim::escapes
