#include <windows.h>

#include "platform/win32/backend_win32.h"

namespace kt::platform::win32 {
namespace {

HKEY toHkey(RegistryKey key) {
    return static_cast<HKEY>(key);
}

int32_t status(LONG result) {
    return static_cast<int32_t>(result);
}

} // namespace

// HKEY and RegistryKey differ as types, so the key goes through a local that
// starts with the caller's value: the caller gets back exactly what the system
// left, on failure too. A null out-pointer is passed on as null, so the system
// itself answers it.
int32_t Win32Registry::openKey(const char* path, uint32_t access, RegistryKey* key) noexcept {
    HKEY opened = key ? toHkey(*key) : nullptr;
    const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, key ? &opened : nullptr);
    if (key)
        *key = opened;
    return status(result);
}

int32_t Win32Registry::createKey(const char* path, uint32_t access, RegistryKey* key) noexcept {
    HKEY created = key ? toHkey(*key) : nullptr;
    const LONG result =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                        nullptr, key ? &created : nullptr, nullptr);
    if (key)
        *key = created;
    return status(result);
}

// DWORD and uint32_t differ as types, so type and size go through locals that
// start with the caller's values: whatever the system leaves alone stays as
// the caller had it.
int32_t Win32Registry::queryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                                  uint32_t* size) noexcept {
    DWORD valueType = type ? *type : 0;
    DWORD valueSize = size ? *size : 0;
    const LONG result = RegQueryValueExA(toHkey(key), name, nullptr, type ? &valueType : nullptr,
                                         static_cast<LPBYTE>(data), size ? &valueSize : nullptr);
    if (type)
        *type = valueType;
    if (size)
        *size = valueSize;
    return status(result);
}

int32_t Win32Registry::setValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                                uint32_t size) noexcept {
    return status(RegSetValueExA(toHkey(key), name, 0, type, static_cast<const BYTE*>(data), size));
}

int32_t Win32Registry::closeKey(RegistryKey key) noexcept {
    return status(RegCloseKey(toHkey(key)));
}

} // namespace kt::platform::win32
