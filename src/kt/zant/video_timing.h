// Video timings between the library's record and the driver's: the field
// order of the driver timing record and the refresh rule.
#pragma once

#include "kt/zant.h"

#include <cstdint>

namespace kt::zant::timing {

constexpr uint32_t kDriverWords = 11;

// vRefresh from pixelClock (kHz) and the totals: (P x 1000) / (H x V), both
// products wrapping at 32 bits, the quotient in double precision, rounded to
// the nearest hertz by its first decimal. 0 when H x V wraps to 0.
uint32_t refreshRate(uint32_t pixelClock, uint32_t hTotal, uint32_t vTotal);

// Field by field between the two forms; vRefresh is computed on the way in
// and dropped on the way out.
ZantVideoTiming fromDriverRecord(const uint32_t (&words)[kDriverWords]);
void toDriverRecord(const ZantVideoTiming& timing, uint32_t (&words)[kDriverWords]);

} // namespace kt::zant::timing
