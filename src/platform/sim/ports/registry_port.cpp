/*
 * Puts checked handles in front of the simulated machine's registry. Opening or creating a key
 * runs on the current machine and stores the registry's own handle, together with that machine,
 * under a token that the caller receives. Later calls look the token up and go to the machine
 * stored with it, so a key stays on its machine even if another becomes current.
 */
#include "platform/sim/ports/registry_port.h"

#include "platform/sim/machine/current_machine.h"
#include "platform/sim/ports/handle_table.h"
#include "platform/sim/registry/value_rules.h"
#include "seam/guarded.h"

namespace kt::sim {
namespace {

namespace reg = platform::reg;

struct KeyEntry {
    std::shared_ptr<SimMachine> machine;
    platform::RegistryKey key; // the registry's own handle
};

// With 64-bit pointers the first key handed out is 0x4B00000000000001: the tag on top, the counter
// below.
constexpr uint8_t kRegistryKeyTag = 0x4B;

using platform::guarded;

// A failure inside the sim answers as the system does when it runs out of
// memory.
constexpr int32_t kFailed = regstatus::kOutOfMemory;

class SimRegistryPort final : public platform::RegistryPort {
public:
    int32_t openKey(const char* path, uint32_t access,
                    platform::RegistryKey* key) noexcept override {
        return guarded(kFailed, [&] { return open(path, access, key, &SqliteRegistry::openKey); });
    }

    int32_t createKey(const char* path, uint32_t access,
                      platform::RegistryKey* key) noexcept override {
        return guarded(kFailed,
                       [&] { return open(path, access, key, &SqliteRegistry::createKey); });
    }

    int32_t queryValue(platform::RegistryKey key, const char* name, uint32_t* type, void* data,
                       uint32_t* size) noexcept override {
        return guarded(kFailed, [&] {
            // Windows sets the outputs up before it looks up the handle.
            if (const int32_t status = startQuery(key, type, data, size); status != reg::kSuccess)
                return status;
            const std::shared_ptr<KeyEntry> entry = keys_.find(key);
            if (!entry)
                return reg::kInvalidHandle;
            return entry->machine->registry().queryValue(entry->key, name, type, data, size);
        });
    }

    int32_t setValue(platform::RegistryKey key, const char* name, uint32_t type, const void* data,
                     uint32_t size) noexcept override {
        return guarded(kFailed, [&] {
            const std::shared_ptr<KeyEntry> entry = keys_.find(key);
            if (!entry)
                return reg::kInvalidHandle;
            return entry->machine->registry().setValue(entry->key, name, type, data, size);
        });
    }

    int32_t closeKey(platform::RegistryKey key) noexcept override {
        return guarded(kFailed, [&] {
            // The token goes first, so it is dead whatever the registry's closeKey answers. If two
            // threads close the same key, one gets the entry and the other kInvalidHandle.
            const std::shared_ptr<KeyEntry> entry = keys_.remove(key);
            if (!entry)
                return reg::kInvalidHandle;
            return entry->machine->registry().closeKey(entry->key);
        });
    }

private:
    using Opener = int32_t (SqliteRegistry::*)(const char*, uint32_t, platform::RegistryKey*);

    int32_t open(const char* path, uint32_t access, platform::RegistryKey* key, Opener opener) {
        // A null output is refused before anything is opened; otherwise it is cleared, so a failed
        // call leaves the caller a null key.
        if (key == nullptr)
            return reg::kInvalidParameter;
        *key = nullptr;
        std::shared_ptr<SimMachine> machine = currentMachine();
        platform::RegistryKey inner = nullptr;
        const int32_t status = (machine->registry().*opener)(path, access, &inner);
        // The machine can be moved into the entry because the opener has already run; from here
        // the entry keeps it alive.
        if (status == reg::kSuccess)
            *key = keys_.add(std::make_shared<KeyEntry>(KeyEntry{std::move(machine), inner}));
        return status;
    }

    HandleTable<KeyEntry> keys_{kRegistryKeyTag};
};

} // namespace

platform::RegistryPort& simRegistryPort() {
    static SimRegistryPort port;
    return port;
}

} // namespace kt::sim
