/*
 * Turns a driver key path, a chip number and a table row into one registry operation, and falls
 * back on the row's default when a stored value is missing or unusable. The public functions at
 * the end are thin wrappers: a path composer builds the key path, a scalar or array helper checks
 * the row and arguments, and readStored or writeStored opens the key and moves the bytes. Reads
 * pass through decodeStoredSetting, which alone chooses between stored bytes and default. The two
 * driver value functions bypass the table and take a complete key path. The table is constant, so
 * operations share no changing state here except the platform's registry port.
 */
#include "kt/zant/settings_store.h"

#include "seam/platform.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace kt::zant {
namespace {

namespace reg = platform::reg;
using platform::RegistryKey;

// Fetches the port anew on each call and dereferences it untested, so the platform must have a
// registry port in place before the first operation.
platform::RegistryPort& registry() {
    return *platform::ports().registry;
}

constexpr uint32_t kOne = 0x3F800000; // 1.0f

// clang-format off
constexpr uint32_t kIntMsaaSamplesDefault[6] = {
    0x33393993, 0x11A4417A, 0x11951153, 0x33393993, 0x01171717, 0x017B37B9};
// Float bit patterns rather than floats, because the table keeps the defaults of all array rows as
// 32-bit words. The 16 words make 64 bytes, the largest default in the table.
constexpr uint32_t kIdentityMatrix[16] = {
    kOne, 0, 0, 0,
    0, kOne, 0, 0,
    0, 0, kOne, 0,
    0, 0, 0, kOne};
// clang-format on

constexpr ZantSetting scalar(const char* name, SettingKind kind, SettingScope scope,
                             uint32_t defaultWord) {
    // A null defaultWords is fine here because decodeStoredSetting takes a scalar's default from
    // defaultWord and does not follow the pointer.
    return {name, kind, scope, defaultWord, nullptr, 4};
}
constexpr ZantSetting board(const char* name, uint32_t defaultValue) {
    return scalar(name, SettingKind::Integer, SettingScope::Board, defaultValue);
}
// The scope is only a label to the code below, which tests a row's kind but not its scope. The
// function a caller picks decides which key is used.
constexpr ZantSetting unused(const char* name, uint32_t defaultValue) {
    return scalar(name, SettingKind::Integer, SettingScope::None, defaultValue);
}
constexpr ZantSetting perChip(const char* name, uint32_t defaultValue) {
    return scalar(name, SettingKind::Integer, SettingScope::PerChip, defaultValue);
}
// Every float row defaults to 0.0, whose bit pattern is 0.
constexpr ZantSetting boardFloat(const char* name) {
    return scalar(name, SettingKind::Float, SettingScope::Board, 0);
}
constexpr ZantSetting perChipFloat(const char* name) {
    return scalar(name, SettingKind::Float, SettingScope::PerChip, 0);
}
// N is deduced from the array, so the default size follows its length: 6 words give 24 bytes, 16
// give 64. The row keeps a pointer to the array, which must therefore have static storage.
template <size_t N>
constexpr ZantSetting perChipArray(const char* name, SettingKind kind,
                                   const uint32_t (&defaults)[N]) {
    return {name, kind, SettingScope::PerChip, 0, defaults, uint32_t(4 * N)};
}

} // namespace

// clang-format off
const ZantSetting zantSettingTable[kSettingCount] = {
    board("ExternalMsaaSamples", 0),                  // 0
    unused("EnableDL2SidedLighting", 1),
    unused("ForceNoFlushOrFinish", 0),
    unused("ForceNoColorBufClear", 0),
    unused("ForceNoCheckCompressTexFormats", 1),
    board("ForceImmedTexSubImageLoad", 0),            // 5
    board("EnableAlphaToCoverage", 0),
    board("PointSizeMinClamp", 0),
    board("TextureClampCompatibility", 1),
    board("AggressiveDLOpt", 1),
    unused("DisableMicroTiling", 0),                  // 10
    board("FogPerPixel", 0),
    unused("DisableAlphaBlending", 0),
    unused("WDepthBuffer", 0),
    unused("SensorOverride", 0xAF),
    board("SensorApplyToPixelShaders", 0),            // 15
    unused("ForceWindowFocus", 0),
    board("ExtendColorPrecision", 0),
    board("ExtendScreenDoor", 0),
    unused("ForceFocusQNR", 0),
    unused("AAResolveGamma", 0),                      // 20
    board("StereoAbsolute", 0),
    board("StereoApplyToOrthographic", 0),
    boardFloat("StereoFocalDistance"),
    unused("LargeFBMSAA", 0),
    perChip("SuperTileEnable", 0),                    // 25
    perChip("SuperTileSize", 1),
    perChip("SuperTileTopology", 2),
    perChip("SuperTileX", 0),
    perChip("SuperTileY", 0),
    perChip("SuperTileGroupAorB", 0),                 // 30
    perChipFloat("ExtMsaaOffsetX"),
    perChipFloat("ExtMsaaOffsetY"),
    perChipFloat("ExtTransparencyOffset"),
    perChipArray("IntMsaaSamples", SettingKind::IntegerArray, kIntMsaaSamplesDefault),
    unused("IntraSpatialTileLeft", 0),                // 35
    unused("IntraSpatialTileRight", 0),
    unused("IntraSpatialTileTop", 0),
    unused("IntraSpatialTileBottom", 0),
    perChip("MatricesSameAsChip", 0),
    perChipArray("PreMatrix", SettingKind::FloatArray, kIdentityMatrix), // 40
    perChipArray("PostMatrix", SettingKind::FloatArray, kIdentityMatrix),
};
// clang-format on

namespace {

constexpr bool isScalar(const ZantSetting& setting) {
    return setting.kind == SettingKind::Integer || setting.kind == SettingKind::Float;
}

// The bounds check for row numbers that come from callers: 41 gives the last row, 42 gives null.
const ZantSetting* rowOf(uint32_t row) {
    return row < kSettingCount ? &zantSettingTable[row] : nullptr;
}

// Also refuses array rows, so row 34, for example, gives null and a scalar function fails before
// it touches the registry.
const ZantSetting* scalarRowOf(uint32_t row) {
    const ZantSetting* setting = rowOf(row);
    return setting != nullptr && isScalar(*setting) ? setting : nullptr;
}

// Folds only A to Z, independent of the locale, so other bytes must match exactly.
bool equalIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    // The loop stops at the first terminator in either string. Comparing the last characters makes
    // a mere prefix unequal: "SuperTile" ends where "SuperTileX" still has its X.
    return *a == *b;
}

// A composed key path in the fixed-size buffer the driver's own tools use;
// false when the driver key path is missing or the result would not fit.
struct KeyPath {
    char text[kMaxKeyPath];
};

bool settingsKeyPath(const char* driverKeyPath, KeyPath& path) {
    if (driverKeyPath == nullptr)
        return false;
    // snprintf returns the length the whole text needs, without its terminator, so a result of 260
    // or more means it was cut. The suffix takes 8 characters, which leaves 251 for the driver key
    // path: 251 + 8 = 259 still fits.
    const int length = std::snprintf(path.text, sizeof path.text, "%s\\Corvalt", driverKeyPath);
    return length >= 0 && size_t(length) < sizeof path.text;
}

bool chipKeyPath(const char* driverKeyPath, uint32_t chip, KeyPath& path) {
    if (driverKeyPath == nullptr)
        return false;
    // The cast makes the argument match %lu where long has 64 bits as well as where it has 32.
    // With a one-digit chip number the suffix takes 22 characters, so the driver key path may have
    // at most 237.
    const int length = std::snprintf(path.text, sizeof path.text, "%s\\Corvalt\\PerChipState%lu",
                                     driverKeyPath, static_cast<unsigned long>(chip));
    return length >= 0 && size_t(length) < sizeof path.text;
}

enum class Reach {
    OpenOnly,     // the driver, OpenGL and settings keys
    OpenOrCreate, // the chip keys, and the settings key on the way
};

// An open key, closed when the operation is done. A failed open leaves
// nothing to close.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey() {
        if (handle_ != nullptr)
            registry().closeKey(handle_);
    }
    // A copy would hold the same handle, and both destructors would close it.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    // Creation is tried only after a failed open, and only when the reach allows it. The handle is
    // stored only on success, so the destructor has nothing to close after a failure. Call it once
    // per object: a second success would overwrite the first handle without closing it.
    bool open(const char* path, uint32_t access, Reach reach) {
        RegistryKey key = nullptr;
        if (registry().openKey(path, access, &key) == reg::kSuccess ||
            (reach == Reach::OpenOrCreate &&
             registry().createKey(path, access, &key) == reg::kSuccess))
            handle_ = key;
        return handle_ != nullptr;
    }
    RegistryKey handle() const { return handle_; }

private:
    RegistryKey handle_ = nullptr;
};

// A read buffer on the stack for every row of the table, on the heap (never
// throwing) for larger reads.
class ReadBuffer {
public:
    // Members are initialised in the order of their declaration, so heap_ must stay declared
    // before data_, which reads it.
    explicit ReadBuffer(size_t size)
        : heap_(size > sizeof local_ ? new (std::nothrow) uint8_t[size] : nullptr),
          data_(size > sizeof local_ ? heap_.get() : local_) {}
    // Null when the heap allocation failed, so test it before use.
    uint8_t* data() const { return data_; }

private:
    // Holds 64 bytes, the size of a whole matrix row. An array read of 17 elements, 68 bytes, is
    // the first to need the heap.
    uint8_t local_[64];
    std::unique_ptr<uint8_t[]> heap_;
    uint8_t* data_;
};

// Reads `setting` into `out` (its whole size) from the key at `path`. The
// query goes to a buffer of the store's own: only a successful query's data,
// type and size are used, whatever a failed one left behind.
bool readStored(const char* path, Reach reach, const ZantSetting& setting, std::span<uint8_t> out) {
    OpenedKey key;
    // A key that cannot be opened fails the read without yielding the default. The default is for
    // a missing or unusable value in a key that did open.
    if (!key.open(path, reg::kKeyRead, reach))
        return false;
    ReadBuffer buffer(out.size());
    if (buffer.data() == nullptr)
        return false;
    uint32_t type = reg::kTypeNone;
    // Goes in as the buffer's capacity and comes back as the value's size. The cast loses nothing,
    // since callers pass either 4 bytes or a length that arrayBytes has limited to 32 bits.
    uint32_t size = uint32_t(out.size());
    // The size is compared again after a successful query, so the span built below cannot reach
    // past the buffer.
    const bool found = registry().queryValue(key.handle(), setting.valueName, &type, buffer.data(),
                                             &size) == reg::kSuccess &&
                       size <= out.size();
    // A failed query is passed on as an empty span with found false, which selects the default.
    // Reading 4 elements of a missing matrix then fails, because its 64-byte default does not fit
    // 16 bytes.
    return decodeStoredSetting(setting, found, type,
                               std::span<const uint8_t>(buffer.data(), found ? size : 0),
                               out) != SettingSource::None;
}

// Takes type and size as given and does not compare them with the table. The callers choose
// REG_DWORD for single values and REG_BINARY for arrays.
bool writeStored(const char* path, Reach reach, const char* valueName, uint32_t type,
                 const void* data, uint32_t size) {
    OpenedKey key;
    return key.open(path, reg::kKeyWrite, reach) &&
           registry().setValue(key.handle(), valueName, type, data, size) == reg::kSuccess;
}

// --- scalars ---------------------------------------------------------------

bool readScalar(const KeyPath& path, Reach reach, uint32_t row, uint32_t* value) {
    // The tests run from left to right, so a bad row or a null pointer fails before any key is
    // opened or created. The bytes land in a local array first, which leaves the caller's variable
    // untouched on failure.
    const ZantSetting* setting = scalarRowOf(row);
    uint8_t bytes[4];
    if (setting == nullptr || value == nullptr || !readStored(path.text, reach, *setting, bytes))
        return false;
    std::memcpy(value, bytes, 4);
    return true;
}

// Integer and float rows are both written as REG_DWORD; a float arrives here already turned into
// its bit pattern.
bool writeScalar(const KeyPath& path, Reach reach, uint32_t row, uint32_t value) {
    const ZantSetting* setting = scalarRowOf(row);
    return setting != nullptr &&
           writeStored(path.text, reach, setting->valueName, reg::kTypeDword, &value, 4);
}

// With OpenOnly, a missing settings key makes the read fail; it is neither created nor answered
// with the default.
bool readBoardScalar(const char* driverKeyPath, uint32_t row, uint32_t* value) {
    KeyPath path;
    return settingsKeyPath(driverKeyPath, path) && readScalar(path, Reach::OpenOnly, row, value);
}

bool writeBoardScalar(const char* driverKeyPath, uint32_t row, uint32_t value) {
    KeyPath path;
    return settingsKeyPath(driverKeyPath, path) && writeScalar(path, Reach::OpenOnly, row, value);
}

// With OpenOrCreate, even a read can create the chip key. The new key holds no value yet, so the
// read then yields the row's default.
bool readChipScalar(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t* value) {
    KeyPath path;
    return chipKeyPath(driverKeyPath, chip, path) &&
           readScalar(path, Reach::OpenOrCreate, row, value);
}

bool writeChipScalar(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t value) {
    KeyPath path;
    return chipKeyPath(driverKeyPath, chip, path) &&
           writeScalar(path, Reach::OpenOrCreate, row, value);
}

// Float forms move the float's four bytes unchanged.
template <typename Read> bool readAsFloat(float* value, Read read) {
    uint32_t bits = 0;
    if (value == nullptr || !read(&bits))
        return false;
    *value = std::bit_cast<float>(bits);
    return true;
}

// --- arrays ----------------------------------------------------------------

// count × 4 bytes, when that fits a registry value's 32-bit size.
bool arrayBytes(uint32_t count, uint32_t& bytes) {
    // The largest count accepted is 1073741823, which gives 4294967292 bytes. One more would wrap
    // the product round to 0 and pass for an empty array.
    if (count > UINT32_MAX / 4)
        return false;
    bytes = 4 * count;
    return true;
}

// Untyped, so that integer and float arrays share it. The arguments are tested before readStored,
// so a bad one creates no key. A count above the row's own length is accepted: 8 elements of a
// missing IntMsaaSamples receive the 24 default bytes, and the last 2 elements keep what they
// held.
bool readChipWords(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                   void* values) {
    const ZantSetting* setting = rowOf(row);
    KeyPath path;
    uint32_t bytes = 0;
    return setting != nullptr && values != nullptr && arrayBytes(count, bytes) &&
           chipKeyPath(driverKeyPath, chip, path) &&
           readStored(path.text, Reach::OpenOrCreate, *setting,
                      std::span<uint8_t>(static_cast<uint8_t*>(values), bytes));
}

// A null pointer is accepted only with a count of 0, which writes an empty binary value. The count
// is not compared with the row's length, so a shorter or longer array is stored as given.
bool writeChipWords(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                    const void* values) {
    const ZantSetting* setting = rowOf(row);
    KeyPath path;
    uint32_t bytes = 0;
    return setting != nullptr && (values != nullptr || count == 0) && arrayBytes(count, bytes) &&
           chipKeyPath(driverKeyPath, chip, path) &&
           writeStored(path.text, Reach::OpenOrCreate, setting->valueName, reg::kTypeBinary, values,
                       bytes);
}

static_assert(sizeof(float) == 4 && std::endian::native == std::endian::little,
              "settings travel as little-endian 32-bit words, stored as they lie in memory");

} // namespace

const ZantSetting* findSetting(const char* valueName, uint32_t* rowNumber) {
    if (valueName == nullptr)
        return nullptr;
    // On no match the caller's row number stays as it was. The pointer returned on a match leads
    // into the constant table, so it stays valid and must not be freed.
    for (uint32_t i = 0; i < kSettingCount; ++i)
        if (equalIgnoringAsciiCase(zantSettingTable[i].valueName, valueName)) {
            if (rowNumber != nullptr)
                *rowNumber = i;
            return &zantSettingTable[i];
        }
    return nullptr;
}

SettingSource decodeStoredSetting(const ZantSetting& setting, bool found, uint32_t type,
                                  std::span<const uint8_t> stored, std::span<uint8_t> out) {
    // For a scalar only the size counts, not the registry type: four bytes stored as REG_BINARY
    // are accepted like a REG_DWORD. An array may be shorter than the buffer but must be
    // REG_BINARY.
    const bool usable = found && stored.size() <= out.size() &&
                        (isScalar(setting) ? stored.size() == out.size() && out.size() == 4
                                           : type == reg::kTypeBinary);
    if (usable) {
        // An empty span may carry a null pointer, which memcpy must not be given even for zero
        // bytes. An empty stored array still counts as Stored and leaves the buffer unchanged.
        if (!stored.empty())
            std::memcpy(out.data(), stored.data(), stored.size());
        return SettingSource::Stored;
    }
    // Tested before any copying, so a result of None leaves the buffer untouched, and a default is
    // copied whole or not at all.
    if (setting.defaultSize > out.size())
        return SettingSource::None;
    // The two kinds keep their defaults in different fields, and the pointer used for arrays is
    // null in scalar rows.
    if (isScalar(setting))
        std::memcpy(out.data(), &setting.defaultWord, 4);
    else
        std::memcpy(out.data(), setting.defaultWords, setting.defaultSize);
    return SettingSource::Default;
}

// Returns 0 for success, the reverse of the bool functions below. The key path is used as it
// stands, with nothing appended.
int32_t zantReadDriverValue(const char* keyPath, const char* valueName, uint32_t* value) {
    if (keyPath == nullptr || valueName == nullptr || value == nullptr)
        return 1;
    OpenedKey key;
    if (!key.open(keyPath, reg::kKeyRead, Reach::OpenOnly))
        return 1;
    // Read into a local first, so the caller's variable changes only on success. The query passes
    // null for the type, so four bytes of whatever type are accepted.
    uint32_t stored = 0;
    uint32_t size = 4;
    // Only a value of exactly four bytes is a 32-bit value: a shorter one
    // would fill part of the caller's variable and leave the rest of it as
    // it was. There is no default to fall back on, so the read fails.
    if (registry().queryValue(key.handle(), valueName, nullptr, &stored, &size) != reg::kSuccess ||
        size != 4)
        return 1;
    *value = stored;
    return 0;
}

int32_t zantWriteDriverValue(const char* keyPath, const char* valueName, uint32_t value) {
    if (keyPath == nullptr || valueName == nullptr)
        return 1;
    return writeStored(keyPath, Reach::OpenOnly, valueName, reg::kTypeDword, &value, 4) ? 0 : 1;
}

bool zantReadSetting(const char* driverKeyPath, uint32_t row, uint32_t* value) {
    return readBoardScalar(driverKeyPath, row, value);
}

bool zantWriteSetting(const char* driverKeyPath, uint32_t row, uint32_t value) {
    return writeBoardScalar(driverKeyPath, row, value);
}

// The lambda captures by reference, which holds because readAsFloat calls it before returning and
// does not keep it.
bool zantReadSettingFloat(const char* driverKeyPath, uint32_t row, float* value) {
    return readAsFloat(value,
                       [&](uint32_t* bits) { return readBoardScalar(driverKeyPath, row, bits); });
}

// The bits are stored without conversion: 1.0f is written as the REG_DWORD 0x3F800000, not as 1.
bool zantWriteSettingFloat(const char* driverKeyPath, uint32_t row, float value) {
    return writeBoardScalar(driverKeyPath, row, std::bit_cast<uint32_t>(value));
}

bool zantReadChipSetting(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t* value) {
    return readChipScalar(driverKeyPath, chip, row, value);
}

bool zantWriteChipSetting(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t value) {
    return writeChipScalar(driverKeyPath, chip, row, value);
}

bool zantReadChipSettingFloat(const char* driverKeyPath, uint32_t chip, uint32_t row,
                              float* value) {
    return readAsFloat(
        value, [&](uint32_t* bits) { return readChipScalar(driverKeyPath, chip, row, bits); });
}

bool zantWriteChipSettingFloat(const char* driverKeyPath, uint32_t chip, uint32_t row,
                               float value) {
    return writeChipScalar(driverKeyPath, chip, row, std::bit_cast<uint32_t>(value));
}

// The count is in elements, not bytes, and the caller's array must have room for all of them.
bool zantReadChipArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                       uint32_t* values) {
    return readChipWords(driverKeyPath, chip, row, count, values);
}

bool zantWriteChipArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                        const uint32_t* values) {
    return writeChipWords(driverKeyPath, chip, row, count, values);
}

bool zantReadChipFloatArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                            float* values) {
    return readChipWords(driverKeyPath, chip, row, count, values);
}

bool zantWriteChipFloatArray(const char* driverKeyPath, uint32_t chip, uint32_t row, uint32_t count,
                             const float* values) {
    return writeChipWords(driverKeyPath, chip, row, count, values);
}

} // namespace kt::zant
