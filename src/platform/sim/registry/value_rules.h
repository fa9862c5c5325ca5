// The A functions' rules for value data, which the simulated registry
// follows: how RegSetValueExA counts a string, and what RegQueryValueExA
// writes to its outputs.
#pragma once

#include <cstdint>

namespace kt::sim {

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
bool isStringType(uint32_t type);

// The number of bytes RegSetValueExA stores for `size` bytes at `data`: a
// string counted without its terminating NUL gets it back when the byte after
// the count is a NUL. Like Windows this reads that byte, so the buffer of a
// string whose counted part does not end in a NUL must hold one byte more.
uint32_t storedSize(uint32_t type, const uint8_t* data, uint32_t size);

// What RegQueryValueExA does before it looks at the key: a buffer without a
// size is refused with ERROR_INVALID_PARAMETER and a null key with
// ERROR_INVALID_HANDLE, touching nothing; otherwise the type starts as
// REG_NONE and a size probe (no buffer) at 0, so a failed query leaves them
// so and no caller can count on its own values surviving one.
int32_t startQuery(const void* key, uint32_t* type, const void* data, uint32_t* size);

// A string of `size` bytes just copied into a buffer of `capacity` bytes gets
// a terminating NUL after it when it does not end in one and there is room;
// the size reported stays `size`.
void terminateCopiedString(uint32_t type, uint8_t* data, uint32_t size, uint32_t capacity);

} // namespace kt::sim
