// The access rights a caller asks of a registry key, as Windows numbers them:
// the specific rights of a key, the standard rights, the generic ones, and
// the two combinations the library asks for. One table for the ports, the
// sim's registry and the tests, so no number is typed twice.
#pragma once

#include <cstdint>

namespace kt::platform::reg {

constexpr uint32_t kKeyQueryValue = 0x0001;      // KEY_QUERY_VALUE
constexpr uint32_t kKeySetValue = 0x0002;        // KEY_SET_VALUE
constexpr uint32_t kKeyCreateSubKey = 0x0004;    // KEY_CREATE_SUB_KEY
constexpr uint32_t kKeyCreateLink = 0x0020;      // KEY_CREATE_LINK
constexpr uint32_t kDelete = 0x00010000;         // DELETE
constexpr uint32_t kWriteDac = 0x00040000;       // WRITE_DAC
constexpr uint32_t kWriteOwner = 0x00080000;     // WRITE_OWNER
constexpr uint32_t kMaximumAllowed = 0x02000000; // MAXIMUM_ALLOWED
constexpr uint32_t kKeyAllAccess = 0x000F003F;   // KEY_ALL_ACCESS
constexpr uint32_t kKeyRead = 0x20019;           // KEY_READ
constexpr uint32_t kKeyWrite = 0x20006;          // KEY_WRITE
constexpr uint32_t kGenericAll = 0x10000000;     // GENERIC_ALL
constexpr uint32_t kGenericExecute = 0x20000000; // GENERIC_EXECUTE
constexpr uint32_t kGenericWrite = 0x40000000;   // GENERIC_WRITE
constexpr uint32_t kGenericRead = 0x80000000;    // GENERIC_READ

} // namespace kt::platform::reg
