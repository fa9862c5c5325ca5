// The driver settings store: typed reads and writes of the registry values
// the display driver takes its settings from, below HKEY_LOCAL_MACHINE in
// four kinds of key, and the table of the settings key's values with their
// defaults. Every operation opens its key, reads or writes one value and
// closes the key again; the store keeps nothing in memory.
//
//   driver key    driverKeyPath                           never created
//   OpenGL key    driverKeyPath\OpenGL (openGLKeyPath)     never created
//   settings key  driverKeyPath\Corvalt                    created only on the
//                                                          way to a chip key
//   chip key n    driverKeyPath\Corvalt\PerChipState<n>    created by reads
//                                                          and writes
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kt::zant {

enum class SettingKind : uint8_t {
    Integer,      // REG_DWORD
    Float,        // REG_DWORD holding the IEEE 754 single-precision bit pattern
    IntegerArray, // REG_BINARY, 4 little-endian bytes per element
    FloatArray,   // REG_BINARY, float bit patterns
};

// Which key a row is read and written in.
enum class SettingScope : uint8_t {
    Board,   // the settings key
    PerChip, // the chip key of one chip
    None,    // listed for the driver; no operation of the library uses it
};

struct ZantSetting {
    const char* valueName;
    SettingKind kind;
    SettingScope scope;
    uint32_t defaultWord;         // scalar rows: the value, or a float's bit pattern
    const uint32_t* defaultWords; // array rows: defaultSize / 4 elements; else null
    uint32_t defaultSize;         // bytes: 4 for scalars, 24 or 64 for arrays
};

inline constexpr size_t kSettingCount = 42;
extern const ZantSetting zantSettingTable[kSettingCount];

// Rows that the library's option functions name.
namespace row {
inline constexpr uint32_t kExternalMsaaSamples = 0;
inline constexpr uint32_t kForceImmedTexSubImageLoad = 5;
inline constexpr uint32_t kEnableAlphaToCoverage = 6;
inline constexpr uint32_t kPointSizeMinClamp = 7;
inline constexpr uint32_t kTextureClampCompatibility = 8;
inline constexpr uint32_t kAggressiveDLOpt = 9;
inline constexpr uint32_t kFogPerPixel = 11;
inline constexpr uint32_t kSensorApplyToPixelShaders = 15;
inline constexpr uint32_t kExtendColorPrecision = 17;
inline constexpr uint32_t kExtendScreenDoor = 18;
inline constexpr uint32_t kStereoAbsolute = 21;
inline constexpr uint32_t kStereoApplyToOrthographic = 22;
inline constexpr uint32_t kStereoFocalDistance = 23;
inline constexpr uint32_t kSuperTileEnable = 25; // then size, topology, x, y, group: 26 to 30
inline constexpr uint32_t kExtMsaaOffsetX = 31;
inline constexpr uint32_t kExtMsaaOffsetY = 32;
inline constexpr uint32_t kExtTransparencyOffset = 33;
inline constexpr uint32_t kIntMsaaSamples = 34;
inline constexpr uint32_t kMatricesSameAsChip = 39;
inline constexpr uint32_t kPreMatrix = 40;
inline constexpr uint32_t kPostMatrix = 41;
} // namespace row

// Composed key paths (the settings key and the chip keys) must fit this
// buffer, terminator included; a longer path makes the operation fail.
inline constexpr size_t kMaxKeyPath = 260;

// The row with this value name (ASCII case ignored, as the registry does), or
// null.
const ZantSetting* findSetting(const char* valueName, uint32_t* rowNumber = nullptr);

// Where the value a read yields came from.
enum class SettingSource : uint8_t {
    Stored,  // the registry's bytes (for a shorter array, only its own elements)
    Default, // the row's default
    None,    // nothing: the default does not fit the reader's buffer
};

// What a read of `setting` yields into `out` (the row's size, or `count`
// elements for an array read): the stored bytes when the value was found, fits
// and, for arrays, is REG_BINARY; otherwise the default. A stored scalar of
// other than 4 bytes counts as missing. A shorter array fills only its own
// bytes and leaves the rest of `out` alone.
SettingSource decodeStoredSetting(const ZantSetting& setting, bool found, uint32_t type,
                                  std::span<const uint8_t> stored, std::span<uint8_t> out);

// --- the driver key and the OpenGL key: 0 success, 1 failure, no defaults ---

int32_t zantReadDriverValue(const char* keyPath, const char* valueName, uint32_t* value);
int32_t zantWriteDriverValue(const char* keyPath, const char* valueName, uint32_t value);

// --- the settings key: true on success -----------------------------------

// False only when the settings key cannot be opened; a missing or oversized
// value yields the row's default.
bool zantReadSetting(const char* driverKeyPath, uint32_t row, uint32_t* value);
bool zantWriteSetting(const char* driverKeyPath, uint32_t row, uint32_t value);
bool zantReadSettingFloat(const char* driverKeyPath, uint32_t row, float* value);
bool zantWriteSettingFloat(const char* driverKeyPath, uint32_t row, float value);

// --- the chip keys, opened or else created: true on success ---------------

bool zantReadChipSetting(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t* value);
bool zantWriteChipSetting(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t value);
bool zantReadChipSettingFloat(const char* driverKeyPath, uint32_t chip, uint32_t row, float* value);
bool zantWriteChipSettingFloat(const char* driverKeyPath, uint32_t chip, uint32_t row, float value);
bool zantReadChipArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                       uint32_t* values);
bool zantWriteChipArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                        const uint32_t* values);
bool zantReadChipFloatArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                            float* values);
bool zantWriteChipFloatArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                             const float* values);

} // namespace kt::zant
