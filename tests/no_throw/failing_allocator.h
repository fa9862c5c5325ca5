// An operator new that fails on request: armed with n, the n-th allocation
// from then on throws std::bad_alloc, as it would when memory runs out.
// Every form of new and delete of this program goes through it.
#pragma once

#include <cstdint>

namespace kt::test {

// Makes allocation `n` (1 for the next one) fail.
void failAllocation(int64_t n);
// Stops failing; true when the armed allocation was reached (and failed).
bool stopFailing();

} // namespace kt::test
