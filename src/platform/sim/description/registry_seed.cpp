/*
 * Fills a machine's registry with the values its display drivers would have installed.
 * seedDriverKeys walks the devices and chooses by adapter kind: boards go through seedBoard, stock
 * heads get the OpenGL values alone, and other adapters get nothing. The writes go through one
 * Seeder, which holds the first error while the remaining work carries on, so a returned failure
 * can leave a partly seeded registry.
 */
#include "platform/sim/description/registry_seed.h"

#include <cstring>
#include <vector>

namespace kt::sim {
namespace {

namespace reg = platform::reg;

struct DwordValue {
    std::string_view name;
    uint32_t value;
};

// What a driver installs: anisotropic filtering up to 16x in its performance
// form, no full-scene antialiasing, the "quality" texture preference (stored
// reversed: 3 - 2) and no LOD bias.
constexpr DwordValue kOpenGLValues[] = {
    {"OGLMaxAnisotropy", 16}, {"OGLFullSceneAAScale", 0}, {"OGLAnisoType", 1},
    {"OGLTextureOpt", 1},     {"OGLLODBias", 0},
};
constexpr DwordValue kBoardDriverValues[] = {
    {"VisualEnhancements_Capabilities", 0},
};

// The bytes are in the host's order: on a little-endian machine 16 becomes 10 00 00 00 in
// hexadecimal.
std::vector<uint8_t> dwordBytes(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::string below(const std::string& path, std::string_view name) {
    return path + "\\" + std::string(name);
}

// Holds a reference, so the registry must outlive the seeder.
class Seeder {
public:
    explicit Seeder(SqliteRegistry& registry) : registry_(registry) {}

    void key(const std::string& path) { check(registry_.seedKey(path), path); }

    template <size_t N>
    void valuesIfMissing(const std::string& path, const DwordValue (&values)[N]) {
        for (const DwordValue& value : values) {
            RegistryValue existing;
            // Any other result, not just a missing value, goes on to the write, and it is the
            // write's own failure that gets recorded.
            if (registry_.getValue(path, value.name, existing) == reg::kSuccess)
                continue;
            check(registry_.seedValue(path, value.name, reg::kTypeDword, dwordBytes(value.value)),
                  path);
        }
    }

    void removeKey(const std::string& path) { absent(registry_.deleteKey(path), path); }
    void removeValue(const std::string& path, std::string_view name) {
        absent(registry_.deleteValue(path, name), path);
    }

    Status status() const { return status_; }

private:
    void check(int32_t result, const std::string& path) {
        // Later failures are dropped, so the message names the path that failed first.
        if (result != reg::kSuccess && status_.ok())
            status_ = Status::failure("cannot seed the registry key " + path + " (error " +
                                      std::to_string(result) + ")");
    }
    // Removing what is not there is no failure.
    void absent(int32_t result, const std::string& path) {
        if (result != reg::kFileNotFound)
            check(result, path);
    }

    SqliteRegistry& registry_;
    Status status_ = Status::success();
};

void seedBoard(Seeder& seeder, const std::string& driverKey, RegistryShape shape) {
    const std::string openGLKey = below(driverKey, kOpenGLKeyName);
    const std::string settingsKey = below(driverKey, kSettingsKeyName);
    seeder.valuesIfMissing(driverKey, kBoardDriverValues);
    seeder.valuesIfMissing(openGLKey, kOpenGLValues);
    if (shape == RegistryShape::NoSettingsKey)
        seeder.removeKey(settingsKey);
    else
        seeder.key(settingsKey);
    // This has to follow the seeding above, which would otherwise put the value back. It also
    // removes a value that was there before the call.
    if (shape == RegistryShape::NoAnisoType)
        seeder.removeValue(openGLKey, "OGLAnisoType");
}

} // namespace

Status seedDriverKeys(SqliteRegistry& registry, const Machine& machine, RegistryShape shape) {
    Seeder seeder(registry);
    for (const DeviceDescription& device : machine.devices) {
        // Without this check, below() would build a path such as \OpenGL from the empty key.
        if (device.driverKey.empty())
            continue;
        if (device.kind == AdapterKind::Board)
            seedBoard(seeder, device.driverKey, shape);
        else if (device.kind == AdapterKind::Stock)
            seeder.valuesIfMissing(below(device.driverKey, kOpenGLKeyName), kOpenGLValues);
    }
    return seeder.status();
}

} // namespace kt::sim
