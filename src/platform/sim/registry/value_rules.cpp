/*
 * Stateless rules for value bytes: how many a set stores, how a query's outputs start, and when a
 * copied string gains a NUL.
 */
#include "platform/sim/registry/value_rules.h"

#include "seam/platform.h"

namespace kt::sim {
namespace {

namespace reg = kt::platform::reg;

constexpr uint32_t kTypeExpandSz = 2; // REG_EXPAND_SZ
constexpr uint32_t kTypeMultiSz = 7;  // REG_MULTI_SZ

} // namespace

bool isStringType(uint32_t type) {
    return type == reg::kTypeSz || type == kTypeExpandSz || type == kTypeMultiSz;
}

uint32_t storedSize(uint32_t type, const uint8_t* data, uint32_t size) {
    // A count of 3 for "abc" gives 4; testing size first keeps size - 1 from wrapping at 0.
    if (data && size && isStringType(type) && data[size - 1] != 0 && data[size] == 0)
        return size + 1;
    return size;
}

int32_t startQuery(const void* key, uint32_t* type, const void* data, uint32_t* size) {
    if (data && !size)
        return reg::kInvalidParameter;
    if (!key)
        return reg::kInvalidHandle;
    if (type)
        *type = reg::kTypeNone;
    // With a buffer, *size is left alone, as it still holds the caller's capacity.
    if (!data && size)
        *size = 0;
    return reg::kSuccess;
}

void terminateCopiedString(uint32_t type, uint8_t* data, uint32_t size, uint32_t capacity) {
    // A full buffer, say 3 bytes in 3, stays unterminated, since data[size] would lie past its
    // end.
    if (data && size && size < capacity && isStringType(type) && data[size - 1] != 0)
        data[size] = 0;
}

} // namespace kt::sim
