/*
 * Fills a timing record for a desktop mode, first by an exact search of a table and otherwise by
 * computing blanking and pixel clock from the size and refresh. The sums run in 64 bits and the
 * totals and clock are capped at UINT32_MAX, so oversized modes saturate there.
 */
#include "platform/sim/driver/timings.h"

#include <algorithm>
#include <cstring>

namespace kt::sim {
namespace {

struct StandardTiming {
    uint32_t width, height, refresh;
    uint32_t words[kTimingWords];
};

// clang-format off
constexpr StandardTiming kStandardTimings[] = {
    {640, 480, 60,   {25175, 640, 656, 96, 800, 1, 480, 490, 2, 525, 1}},
    {800, 600, 60,   {40000, 800, 840, 128, 1056, 0, 600, 601, 4, 628, 0}},
    {1024, 768, 60,  {65000, 1024, 1048, 136, 1344, 1, 768, 771, 6, 806, 1}},
    {1024, 768, 75,  {78750, 1024, 1040, 96, 1312, 0, 768, 769, 3, 800, 0}},
    {1280, 1024, 60, {108000, 1280, 1328, 112, 1688, 0, 1024, 1025, 3, 1066, 0}},
    {1280, 1024, 75, {135000, 1280, 1296, 144, 1688, 0, 1024, 1025, 3, 1066, 0}},
    {1600, 1200, 60, {162000, 1600, 1664, 192, 2160, 0, 1200, 1201, 3, 1250, 0}},
    {1920, 1200, 60, {154000, 1920, 1968, 32, 2080, 0, 1200, 1203, 6, 1235, 1}},
};
// clang-format on

constexpr uint32_t kDefaultRefresh = 60;

// Rounds up: 1707 becomes 1712, while a multiple of 8 stays as it is.
uint32_t alignedTo8(uint64_t value) {
    return uint32_t(std::min<uint64_t>((value + 7) / 8 * 8, UINT32_MAX));
}

} // namespace

void timingForMode(uint32_t width, uint32_t height, uint32_t refresh,
                   uint32_t (&words)[kTimingWords]) {
    if (refresh <= 1)
        refresh = kDefaultRefresh;
    // All three values must be equal, so 1024x768 at 70 Hz misses the table and gets a computed
    // timing.
    for (const StandardTiming& timing : kStandardTimings)
        if (timing.width == width && timing.height == height && timing.refresh == refresh) {
            std::memcpy(words, timing.words, sizeof words);
            return;
        }
    // The minimum blanking of 160 pixels leaves room for the sync pulse, which starts at most 55
    // pixels after the picture and lasts 32.
    const uint32_t hTotal = alignedTo8(uint64_t(width) + std::max<uint64_t>(160, width / 4));
    const uint32_t vTotal = uint32_t(
        std::min<uint64_t>(uint64_t(height) + std::max<uint64_t>(23, height / 25), UINT32_MAX));
    // Adding 500 rounds to the nearest kHz. 1366x768 at 60 Hz has totals 1712 and 798, which gives
    // 81971 kHz.
    const uint64_t pixelClock = (uint64_t(hTotal) * vTotal * refresh + 500) / 1000;
    const uint32_t made[kTimingWords] = {uint32_t(std::min<uint64_t>(pixelClock, UINT32_MAX)),
                                         width,
                                         alignedTo8(uint64_t(width) + 48),
                                         32,
                                         hTotal,
                                         0,
                                         height,
                                         height + 3,
                                         6,
                                         vTotal,
                                         1};
    std::memcpy(words, made, sizeof words);
}

} // namespace kt::sim
