#include "kt/zant/video_timing.h"

#include <cmath>

namespace kt::zant::timing {
namespace {

// Word i of the driver timing record is this field of ZantVideoTiming.
constexpr uint32_t ZantVideoTiming::*kDriverOrder[kDriverWords] = {
    &ZantVideoTiming::pixelClock, &ZantVideoTiming::hDisplay,   &ZantVideoTiming::hSyncStart,
    &ZantVideoTiming::hSyncWidth, &ZantVideoTiming::hTotal,     &ZantVideoTiming::hPolarity,
    &ZantVideoTiming::vDisplay,   &ZantVideoTiming::vSyncStart, &ZantVideoTiming::vSyncWidth,
    &ZantVideoTiming::vTotal,     &ZantVideoTiming::vPolarity,
};

} // namespace

uint32_t refreshRate(uint32_t pixelClock, uint32_t hTotal, uint32_t vTotal) {
    const uint32_t pixelsPerSecond = pixelClock * 1000u; // wraps, as the driver's 32-bit words do
    const uint32_t pixelsPerFrame = hTotal * vTotal;
    if (pixelsPerFrame == 0)
        return 0;
    // At most 2^32 - 1 frames per second: both truncations fit 64 bits.
    const double rate = double(pixelsPerSecond) / double(pixelsPerFrame);
    const uint64_t whole = uint64_t(std::trunc(rate));
    const uint64_t tenths = uint64_t(std::trunc(rate * 10.0));
    return uint32_t(whole + (tenths % 10 >= 5 ? 1 : 0));
}

ZantVideoTiming fromDriverRecord(const uint32_t (&words)[kDriverWords]) {
    ZantVideoTiming timing{};
    for (uint32_t i = 0; i < kDriverWords; ++i)
        timing.*kDriverOrder[i] = words[i];
    timing.vRefresh = refreshRate(timing.pixelClock, timing.hTotal, timing.vTotal);
    return timing;
}

void toDriverRecord(const ZantVideoTiming& timing, uint32_t (&words)[kDriverWords]) {
    for (uint32_t i = 0; i < kDriverWords; ++i)
        words[i] = timing.*kDriverOrder[i];
}

} // namespace kt::zant::timing
