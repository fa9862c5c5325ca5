// Rendering options: texture filtering and handling, antialiasing, stereo,
// fog, colour precision, sensor rendering and the per-chip matrices. All but
// the sensor mode live in the registry, where the display driver reads them;
// the library neither applies nor caches any of them. Four families, each a
// table of descriptors and one pair of generic functions:
//   driver options  a value of the OpenGL key or the driver key, no default
//   board options   a row of the settings key, default when missing
//   chip options    rows of one chip's key, default when missing
//   sensor mode     a board escape
#include "kt/zant/context.h"
#include "kt/zant/options.h"
#include "kt/zant/settings_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace kt::zant;
using escape::BoardSubfunction;

namespace {

// --- options in the OpenGL key and the driver key ----------------------------

enum class DriverKey : uint8_t { OpenGL, Driver };

// How an option's value relates to the number kept in the registry; mapped() applies it on both
// the write and the read.
enum class Mapping : uint8_t {
    Stored,   // stored as passed
    Reversed, // stored = 3 - value; a read gives 3 - stored
};

// One registry value that getDriverOption and setDriverOption can serve. A new option of this kind
// needs a row in kDriverOptions and an id at the same position in DriverOptionId, with no new
// logic.
struct DriverOption {
    const char* valueName;
    DriverKey key;
    Accepted accepted;
    // True runs the full stock-adapter rule before the option is touched; false refuses a null
    // context only.
    bool stockCheck;
    Mapping mapping;
};

// These ids index kDriverOptions directly, so both lists must keep the same order. Nothing at
// compile time ties them together: a row inserted in one list only would make each later id read
// or write another option's value.
enum DriverOptionId {
    kMaxAnisotropy,
    kIntMSAASamples,
    kAnisotropyType,
    kTexturePreference,
    kTextureLODBias,
    kOpenGLStereoMode,
};

// clang-format off
constexpr DriverOption kDriverOptions[] = {
    {"OGLMaxAnisotropy", DriverKey::OpenGL, Accepted::oneOf(0, 2, 4, 8, ZANT_MAX_MAX_ANISOTROPY),
     false, Mapping::Stored},
    {"OGLFullSceneAAScale", DriverKey::OpenGL, Accepted::oneOf(0, 2, 4, 6), false, Mapping::Stored},
    {"OGLAnisoType", DriverKey::OpenGL, Accepted::upTo(ZANT_ANISO_TYPE_QUALITY), false,
     Mapping::Stored},
    {"OGLTextureOpt", DriverKey::OpenGL, Accepted::upTo(ZANT_TEX_PREF_HIGH_QUALITY), false,
     Mapping::Reversed},
    {"OGLLODBias", DriverKey::OpenGL, Accepted::upTo(4), false, Mapping::Stored},
    {"VisualEnhancements_Capabilities", DriverKey::Driver, Accepted::any(), true,
     Mapping::Stored},
};
// clang-format on

constexpr uint32_t kReversedBase = 3;

// Either branch refuses a null context, which is what lets the callers go on to keyPathOf. Only
// the stereo mode row asks for the stock check.
std::optional<int32_t> refuseDriverOption(ZantContext context, const DriverOption& option) {
    return option.stockCheck ? refuseStockAdapter(context) : refuseNullContext(context);
}

// Dereferences the context, so it may be called only after refuseDriverOption has let the call
// through.
const char* keyPathOf(ZantContext context, const DriverOption& option) {
    return option.key == DriverKey::OpenGL ? context->openGLKeyPath : context->driverKeyPath;
}

// Subtracting from 3 undoes itself, so one function serves both directions: a preference of 1 is
// stored as 2, and a stored 2 is read back as 1.
uint32_t mapped(const DriverOption& option, uint32_t value) {
    return option.mapping == Mapping::Reversed ? kReversedBase - value : value;
}

// Looks up the descriptor, refuses the context, tests the value, then writes. The accepted set is
// tested against the caller's value, before any reversal, so the table lists values as callers see
// them.
int32_t setDriverOption(ZantContext context, DriverOptionId id, uint32_t value) {
    const DriverOption& option = kDriverOptions[id];
    if (auto refused = refuseDriverOption(context, option))
        return *refused;
    // The chip count can be 0 here because no row of kDriverOptions uses a rule that depends on
    // it.
    if (!accepts(option.accepted, value, 0))
        return ZANT_INVALID_PARAMETER;
    // The result code of the write is returned as it is, not folded into success or invalid
    // parameter as the board and chip options do.
    return zantWriteDriverValue(keyPathOf(context, option), option.valueName,
                                mapped(option, value));
}

// Mirrors setDriverOption, but does not test what it reads against the accepted set: a number put
// in the registry by other means reaches the caller after mapping.
int32_t getDriverOption(ZantContext context, DriverOptionId id, uint32_t* value) {
    const DriverOption& option = kDriverOptions[id];
    if (auto refused = refuseDriverOption(context, option))
        return *refused;
    if (value == nullptr)
        return ZANT_INVALID_PARAMETER;
    // Read into a local so that the caller's variable changes only on success, and so that the raw
    // number is never seen before mapping.
    uint32_t stored = 0;
    const int32_t result =
        zantReadDriverValue(keyPathOf(context, option), option.valueName, &stored);
    if (result == ZANT_NO_ERROR)
        *value = mapped(option, stored);
    // These options have no default, so a failed read is passed on with its own code and the
    // caller has to choose a fallback.
    return result;
}

// --- board-wide options in the settings key ---------------------------------

struct BoardOption {
    // Index into zantSettingTable, whose entry also tells whether the value is a float or a plain
    // word.
    uint32_t row;
    Accepted accepted;
    // Checked on both set and get, so a gated board cannot read the option either.
    Gate gate;
};

// Indexes kBoardOptions by position, so the order here must follow that table row for row.
enum BoardOptionId {
    kExtMSAASamples,
    kImmediateTexSubImageLoad,
    kAlphaToCoverage,
    kPointSizeMinClamp,
    kTextureClampCompatibility,
    kAggressiveDLOptimization,
    kPerPixelFog,
    kSensorApplyToPixelShaders,
    kExtendColorPrecision,
    kExtendScreenDoor,
    kStereoAbsolute,
    kStereoApplyToOrthographic,
    kStereoFocalDistance,
};

// clang-format off
constexpr BoardOption kBoardOptions[] = {
    {row::kExternalMsaaSamples, Accepted::upToChips(), Gate::None},
    {row::kForceImmedTexSubImageLoad, Accepted::any(), Gate::None},
    {row::kEnableAlphaToCoverage, Accepted::any(), Gate::Not710Series},
    {row::kPointSizeMinClamp, Accepted::any(), Gate::None},
    {row::kTextureClampCompatibility, Accepted::any(), Gate::None},
    {row::kAggressiveDLOpt, Accepted::any(), Gate::None},
    {row::kFogPerPixel, Accepted::any(), Gate::None},
    {row::kSensorApplyToPixelShaders, Accepted::any(), Gate::None},
    {row::kExtendColorPrecision, Accepted::any(), Gate::None},
    {row::kExtendScreenDoor, Accepted::any(), Gate::None},
    {row::kStereoAbsolute, Accepted::any(), Gate::None},
    {row::kStereoApplyToOrthographic, Accepted::any(), Gate::None},
    {row::kStereoFocalDistance, Accepted::any(), Gate::None},
};
// clang-format on

// The number of chips when the accepted set depends on it, else 0.
uint32_t chipsFor(ZantContext context, const Accepted& accepted) {
    // The chip count is fetched only for options that need it; the 0 given otherwise is ignored by
    // their rules. Among the board options only kExtMSAASamples needs it.
    return accepted.needsChipCount() ? zantCachedNumChips(context) : 0;
}

// True for single floats only. A FloatArray row answers false here, which is why the array paths
// compare the kind themselves.
bool isFloatRow(uint32_t row) {
    return zantSettingTable[row].kind == SettingKind::Float;
}

// `word` is the value, or a float's bit pattern on a float row.
int32_t setBoardOption(ZantContext context, BoardOptionId id, uint32_t word) {
    // The reference stays valid for the whole call because the table is a constant with static
    // storage.
    const BoardOption& option = kBoardOptions[id];
    if (auto refused = refuseStockOrGated(context, option.gate))
        return *refused;
    // For the external sample count, 4 chips allow 0 to 4 and refuse 5. If the count comes back as
    // 0, only the value 0 is accepted.
    if (!accepts(option.accepted, word, chipsFor(context, option.accepted)))
        return ZANT_INVALID_PARAMETER;
    const char* path = context->driverKeyPath;
    // A float setting arrives as its bits and is turned back into a float before the write: 1.0f
    // travels as 0x3F800000 and is written as 1.0f. Sending the word through the integer writer
    // would skip the handling a float row needs.
    return resultOf(isFloatRow(option.row)
                        ? zantWriteSettingFloat(path, option.row, std::bit_cast<float>(word))
                        : zantWriteSetting(path, option.row, word));
}

// `out` is untyped so that integer and float options share one body. The row's kind decides which
// type is written through it, so a wrapper must pass a float pointer exactly when its row is a
// float row.
int32_t getBoardOption(ZantContext context, BoardOptionId id, void* out) {
    const BoardOption& option = kBoardOptions[id];
    if (auto refused = refuseStockOrGated(context, option.gate))
        return *refused;
    // Comes after the refusal, so a stock adapter or a gated model is reported as such even when
    // the pointer is null too.
    if (out == nullptr)
        return ZANT_INVALID_PARAMETER;
    const char* path = context->driverKeyPath;
    // Both readers write directly through the caller's pointer; there is no local copy as in
    // getDriverOption.
    return resultOf(isFloatRow(option.row)
                        ? zantReadSettingFloat(path, option.row, static_cast<float*>(out))
                        : zantReadSetting(path, option.row, static_cast<uint32_t*>(out)));
}

// --- per-chip options in the chip keys --------------------------------------

enum class Shape : uint8_t {
    // Row firstRow + i belongs to value i, so a two-value option depends on its rows being
    // neighbours in the settings table.
    Scalars, // one value per row, in consecutive rows
    Array,   // one array row, read and written whole
};

// One option stored separately for each chip. `shape` picks the path through setChipOption and
// getChipOption, and `count` is then either a number of rows or a number of elements in a single
// row.
struct ChipOption {
    uint32_t firstRow;
    Shape shape;
    uint32_t count;    // scalars: how many rows; array: elements, exactly the default's size
    // Array options are written without looking at this field, so a restriction placed on an array
    // row would have no effect.
    Accepted accepted; // for each value of a scalar option
};

// Positions in kChipOptions; the two lists must be changed together.
enum ChipOptionId {
    kExtMSAASamplePos,
    kExtTransparencyOffset,
    kMatricesSameAsChip,
    kPreMatrix,
    kPostMatrix,
    kIntMSAASamplePositions,
};

// Callers of the matrix functions must supply room for this many floats, 64 bytes, since only the
// pointer is passed and its length cannot be checked.
constexpr uint32_t kMatrixElements = 16;
// The same holds for sample positions: the caller's array must have 6 words, 24 bytes.
constexpr uint32_t kSamplePositionWords = 6;
// Size of the word buffers in setChipOption and getChipOption. Raise it before adding a scalar
// option with more rows, or scalarOptionsFit stops the build.
constexpr uint32_t kMaxScalarRows = 2;

// clang-format off
constexpr ChipOption kChipOptions[] = {
    {row::kExtMsaaOffsetX, Shape::Scalars, 2, Accepted::any()}, // x, then y in the next row
    {row::kExtTransparencyOffset, Shape::Scalars, 1, Accepted::any()},
    {row::kMatricesSameAsChip, Shape::Scalars, 1, Accepted::belowChips()},
    {row::kPreMatrix, Shape::Array, kMatrixElements, Accepted::any()},
    {row::kPostMatrix, Shape::Array, kMatrixElements, Accepted::any()},
    {row::kIntMsaaSamples, Shape::Array, kSamplePositionWords, Accepted::any()},
};
// clang-format on

consteval bool scalarOptionsFit() {
    // Array options are skipped because they go straight between the caller and the registry
    // functions and never use the word buffers.
    for (const ChipOption& option : kChipOptions)
        if (option.shape == Shape::Scalars && option.count > kMaxScalarRows)
            return false;
    return true;
}
static_assert(scalarOptionsFit());

bool isArrayOption(const ChipOption& option) {
    return option.shape == Shape::Array;
}

// Stock rule, then the chip index against the number of chips (an unread
// count rejects every index).
std::optional<int32_t> refuseChip(ZantContext context, uint32_t chip, uint32_t& chips) {
    // On this path `chips` keeps the caller's initial value; it is filled in only once the context
    // is known to be usable.
    if (Refusal refused = refuseStockAdapter(context))
        return refused;
    // Handed back to the caller so that setChipOption can test values against the same count that
    // the chip index was tested against.
    chips = zantCachedNumChips(context);
    // With 4 chips, indexes 0 to 3 pass.
    if (chip >= chips)
        return ZANT_INVALID_PARAMETER;
    return std::nullopt;
}

// `values` holds option.count words: one per row of a scalar option (float
// rows as bit patterns), or the array's elements.
int32_t setChipOption(ZantContext context, ChipOptionId id, uint32_t chip, const void* values) {
    // Order of work: context and chip index, null pointer, then either one whole-array write or a
    // checked write row by row. Nothing reaches the registry until all the checks have passed.
    const ChipOption& option = kChipOptions[id];
    uint32_t chips = 0;
    if (auto refused = refuseChip(context, chip, chips))
        return *refused;
    if (values == nullptr)
        return ZANT_INVALID_PARAMETER;
    const char* path = context->driverKeyPath;
    const uint32_t row = option.firstRow;
    // The settings table, not the option, tells whether the elements are floats or words. The cast
    // must agree with what the wrapper passed: float for the matrices, uint32_t for the sample
    // positions.
    if (isArrayOption(option))
        return resultOf(zantSettingTable[row].kind == SettingKind::FloatArray
                            ? zantWriteChipFloatArray(path, chip, row, option.count,
                                                      static_cast<const float*>(values))
                            : zantWriteChipArray(path, chip, row, option.count,
                                                 static_cast<const uint32_t*>(values)));
    uint32_t words[kMaxScalarRows] = {};
    // scalarOptionsFit already holds every scalar count at 2 or below, so the minimum never cuts a
    // table row short; it keeps the copy below within the buffer.
    const uint32_t count = std::min(option.count, kMaxScalarRows);
    // `values` may point to a uint32_t, a float or a FloatPair. Copying the bytes gets at the bits
    // without reading a float through an integer pointer. A sample position copies 8 bytes, the
    // other scalar options 4.
    std::memcpy(words, values, 4 * size_t(count));
    // Every value is tested before the first write, so a refused second value cannot leave the
    // first one stored. The rule that matters here is the one for kMatricesSameAsChip, whose value
    // must itself be a chip index.
    for (uint32_t i = 0; i < count; ++i)
        if (!accepts(option.accepted, words[i], chips))
            return ZANT_INVALID_PARAMETER;
    // One write per row, in row order; the first failure ends the call.
    for (uint32_t i = 0; i < count; ++i) {
        // The kind is looked up for each row on its own, so neighbouring rows of one option could
        // differ in kind.
        const bool written =
            isFloatRow(row + i)
                ? zantWriteChipSettingFloat(path, chip, row + i, std::bit_cast<float>(words[i]))
                : zantWriteChipSetting(path, chip, row + i, words[i]);
        // A row written earlier in the loop keeps its new value: if y fails, x is already stored.
        if (!written)
            return ZANT_INVALID_PARAMETER;
    }
    return ZANT_NO_ERROR;
}

// An array is read straight into the caller's elements, so a shorter stored
// value leaves the rest of them as they were. Scalars are written to `values`
// only when every row was read.
int32_t getChipOption(ZantContext context, ChipOptionId id, uint32_t chip, void* values) {
    // Same checks in the same order as setChipOption, though the chip count serves only to test
    // the index; stored values are not compared with the accepted set.
    const ChipOption& option = kChipOptions[id];
    uint32_t chips = 0;
    if (auto refused = refuseChip(context, chip, chips))
        return *refused;
    if (values == nullptr)
        return ZANT_INVALID_PARAMETER;
    const char* path = context->driverKeyPath;
    const uint32_t row = option.firstRow;
    // Returns here for arrays, so the all-or-nothing rule of the scalar path below does not cover
    // them.
    if (isArrayOption(option))
        return resultOf(
            zantSettingTable[row].kind == SettingKind::FloatArray
                ? zantReadChipFloatArray(path, chip, row, option.count, static_cast<float*>(values))
                : zantReadChipArray(path, chip, row, option.count, static_cast<uint32_t*>(values)));
    // Collects the rows before anything is copied out. For a sample position, a failed read of y
    // leaves the caller's x alone as well.
    uint32_t words[kMaxScalarRows] = {};
    const uint32_t count = std::min(option.count, kMaxScalarRows);
    // Float rows are read through the same word function, so their bits arrive unconverted and the
    // copy below puts them into the caller's float.
    for (uint32_t i = 0; i < count; ++i)
        if (!zantReadChipSetting(path, chip, row + i, &words[i]))
            return ZANT_INVALID_PARAMETER;
    // Writes 4 bytes for a single value and 8 for a FloatPair; `values` must have that much room.
    std::memcpy(values, words, 4 * size_t(count));
    return ZANT_NO_ERROR;
}

// --- the sensor mode, kept by the driver -------------------------------------

constexpr EscapeOption kSensorMode = {
    BoardSubfunction::SetSensorMode, BoardSubfunction::GetSensorMode, 1,
    Accepted::upTo(ZANT_SENSOR_MODE_16BIT_MULTISAMPLE), Gate::None};
// Stops the build if the subfunction table no longer has a set taking one word and a get answering
// 4 bytes.
static_assert(matchesEscapeTable(kSensorMode));

// Two floats travel as their bit patterns.
struct FloatPair {
    // x must stay first and the two must stay adjacent: the chip functions treat the pair as two
    // 4-byte words, the first for the row of x and the second for the row after it.
    float x, y;
};

} // namespace

extern "C" {

// clang-format off
ZANT_API int32_t ZANT_CALL zantSetMaxAnisotropy(ZantContext c, uint32_t value) { return setDriverOption(c, kMaxAnisotropy, value); }
ZANT_API int32_t ZANT_CALL zantGetMaxAnisotropy(ZantContext c, uint32_t* value) { return getDriverOption(c, kMaxAnisotropy, value); }
// Takes 0, 2, 4 or 6; a value of 8, valid for the anisotropy setter, is refused here.
ZANT_API int32_t ZANT_CALL zantSetIntMSAASamples(ZantContext c, uint32_t samples) { return setDriverOption(c, kIntMSAASamples, samples); }
ZANT_API int32_t ZANT_CALL zantGetIntMSAASamples(ZantContext c, uint32_t* samples) { return getDriverOption(c, kIntMSAASamples, samples); }
ZANT_API int32_t ZANT_CALL zantSetAnisotropyType(ZantContext c, uint32_t type) { return setDriverOption(c, kAnisotropyType, type); }
ZANT_API int32_t ZANT_CALL zantGetAnisotropyType(ZantContext c, uint32_t* type) { return getDriverOption(c, kAnisotropyType, type); }
// The caller's scale runs opposite to the stored one: a preference of 0 is written as 3. The
// getter turns it back, so callers never see the stored order.
ZANT_API int32_t ZANT_CALL zantSetTexturePreference(ZantContext c, uint32_t preference) { return setDriverOption(c, kTexturePreference, preference); }
ZANT_API int32_t ZANT_CALL zantGetTexturePreference(ZantContext c, uint32_t* preference) { return getDriverOption(c, kTexturePreference, preference); }
ZANT_API int32_t ZANT_CALL zantSetTextureLODBias(ZantContext c, uint32_t bias) { return setDriverOption(c, kTextureLODBias, bias); }
ZANT_API int32_t ZANT_CALL zantGetTextureLODBias(ZantContext c, uint32_t* bias) { return getDriverOption(c, kTextureLODBias, bias); }
// The one driver option that lives in the driver key and applies the stock-adapter rule. Any
// 32-bit mode is accepted, so a wrong value is not caught here.
ZANT_API int32_t ZANT_CALL zantSetOpenGLStereoMode(ZantContext c, uint32_t mode) { return setDriverOption(c, kOpenGLStereoMode, mode); }
ZANT_API int32_t ZANT_CALL zantGetOpenGLStereoMode(ZantContext c, uint32_t* mode) { return getDriverOption(c, kOpenGLStereoMode, mode); }

// The upper limit follows the board: the number of chips itself is still allowed, unlike for a
// chip index.
ZANT_API int32_t ZANT_CALL zantSetExtMSAASamples(ZantContext c, uint32_t samples) { return setBoardOption(c, kExtMSAASamples, samples); }
ZANT_API int32_t ZANT_CALL zantGetExtMSAASamples(ZantContext c, uint32_t* samples) { return getBoardOption(c, kExtMSAASamples, samples); }
// Any word is stored unchanged for this option and the integer options below it, up to the focal
// distance; a value of 2 is not reduced to 1.
ZANT_API int32_t ZANT_CALL zantSetImmediateTexSubImageLoad(ZantContext c, uint32_t value) { return setBoardOption(c, kImmediateTexSubImageLoad, value); }
ZANT_API int32_t ZANT_CALL zantGetImmediateTexSubImageLoad(ZantContext c, uint32_t* value) { return getBoardOption(c, kImmediateTexSubImageLoad, value); }
// With its getter, the only board option that answers ZANT_FUNCTION_NOT_SUPPORTED on the 710
// boards.
ZANT_API int32_t ZANT_CALL zantSetAlphaToCoverage(ZantContext c, uint32_t value) { return setBoardOption(c, kAlphaToCoverage, value); }
ZANT_API int32_t ZANT_CALL zantGetAlphaToCoverage(ZantContext c, uint32_t* value) { return getBoardOption(c, kAlphaToCoverage, value); }
ZANT_API int32_t ZANT_CALL zantSetPointSizeMinClamp(ZantContext c, uint32_t value) { return setBoardOption(c, kPointSizeMinClamp, value); }
ZANT_API int32_t ZANT_CALL zantGetPointSizeMinClamp(ZantContext c, uint32_t* value) { return getBoardOption(c, kPointSizeMinClamp, value); }
ZANT_API int32_t ZANT_CALL zantSetTextureClampCompatibility(ZantContext c, uint32_t value) { return setBoardOption(c, kTextureClampCompatibility, value); }
ZANT_API int32_t ZANT_CALL zantGetTextureClampCompatibility(ZantContext c, uint32_t* value) { return getBoardOption(c, kTextureClampCompatibility, value); }
ZANT_API int32_t ZANT_CALL zantSetAggressiveDLOptimization(ZantContext c, uint32_t value) { return setBoardOption(c, kAggressiveDLOptimization, value); }
ZANT_API int32_t ZANT_CALL zantGetAggressiveDLOptimization(ZantContext c, uint32_t* value) { return getBoardOption(c, kAggressiveDLOptimization, value); }
ZANT_API int32_t ZANT_CALL zantSetPerPixelFog(ZantContext c, uint32_t value) { return setBoardOption(c, kPerPixelFog, value); }
ZANT_API int32_t ZANT_CALL zantGetPerPixelFog(ZantContext c, uint32_t* value) { return getBoardOption(c, kPerPixelFog, value); }
ZANT_API int32_t ZANT_CALL zantSetSensorApplyToPixelShaders(ZantContext c, uint32_t value) { return setBoardOption(c, kSensorApplyToPixelShaders, value); }
ZANT_API int32_t ZANT_CALL zantGetSensorApplyToPixelShaders(ZantContext c, uint32_t* value) { return getBoardOption(c, kSensorApplyToPixelShaders, value); }
ZANT_API int32_t ZANT_CALL zantSetExtendColorPrecision(ZantContext c, uint32_t value) { return setBoardOption(c, kExtendColorPrecision, value); }
ZANT_API int32_t ZANT_CALL zantGetExtendColorPrecision(ZantContext c, uint32_t* value) { return getBoardOption(c, kExtendColorPrecision, value); }
ZANT_API int32_t ZANT_CALL zantSetExtendScreenDoor(ZantContext c, uint32_t value) { return setBoardOption(c, kExtendScreenDoor, value); }
ZANT_API int32_t ZANT_CALL zantGetExtendScreenDoor(ZantContext c, uint32_t* value) { return getBoardOption(c, kExtendScreenDoor, value); }
ZANT_API int32_t ZANT_CALL zantSetStereoAbsolute(ZantContext c, uint32_t value) { return setBoardOption(c, kStereoAbsolute, value); }
ZANT_API int32_t ZANT_CALL zantGetStereoAbsolute(ZantContext c, uint32_t* value) { return getBoardOption(c, kStereoAbsolute, value); }
ZANT_API int32_t ZANT_CALL zantSetStereoApplyToOrthographic(ZantContext c, uint32_t value) { return setBoardOption(c, kStereoApplyToOrthographic, value); }
ZANT_API int32_t ZANT_CALL zantGetStereoApplyToOrthographic(ZantContext c, uint32_t* value) { return getBoardOption(c, kStereoApplyToOrthographic, value); }
// The bits of the float travel through the integer parameter of setBoardOption. A plain conversion
// would turn 1.5f into 1 and lose the fraction.
ZANT_API int32_t ZANT_CALL zantSetStereoFocalDistance(ZantContext c, float distance) { return setBoardOption(c, kStereoFocalDistance, std::bit_cast<uint32_t>(distance)); }
// Needs no cast of bits, since getBoardOption reads a float row straight into the float behind the
// pointer.
ZANT_API int32_t ZANT_CALL zantGetStereoFocalDistance(ZantContext c, float* distance) { return getBoardOption(c, kStereoFocalDistance, distance); }

// The address of the parameter is enough because setChipOption copies the 4 bytes into its own
// buffer before using them. It is also never null, so the null check matters only to setters that
// take a pointer.
ZANT_API int32_t ZANT_CALL zantSetExtTransparencyOffset(ZantContext c, uint32_t chip, float offset) { return setChipOption(c, kExtTransparencyOffset, chip, &offset); }
ZANT_API int32_t ZANT_CALL zantGetExtTransparencyOffset(ZantContext c, uint32_t chip, float* offset) { return getChipOption(c, kExtTransparencyOffset, chip, offset); }
// Both arguments are chip indexes and must be below the chip count. They may be equal, since only
// the range is tested.
ZANT_API int32_t ZANT_CALL zantSetMatricesSameAsChip(ZantContext c, uint32_t chip, uint32_t sameAsChip) { return setChipOption(c, kMatricesSameAsChip, chip, &sameAsChip); }
ZANT_API int32_t ZANT_CALL zantGetMatricesSameAsChip(ZantContext c, uint32_t chip, uint32_t* sameAsChip) { return getChipOption(c, kMatricesSameAsChip, chip, sameAsChip); }
// All 16 elements are written as one value, so a single element cannot be changed without
// supplying the rest.
ZANT_API int32_t ZANT_CALL zantSetPreMatrix(ZantContext c, uint32_t chip, const float* matrix) { return setChipOption(c, kPreMatrix, chip, matrix); }
ZANT_API int32_t ZANT_CALL zantGetPreMatrix(ZantContext c, uint32_t chip, float* matrix) { return getChipOption(c, kPreMatrix, chip, matrix); }
ZANT_API int32_t ZANT_CALL zantSetPostMatrix(ZantContext c, uint32_t chip, const float* matrix) { return setChipOption(c, kPostMatrix, chip, matrix); }
// To tell a short stored value from a full one, fill the 16 elements before the call; the result
// code alone need not show it.
ZANT_API int32_t ZANT_CALL zantGetPostMatrix(ZantContext c, uint32_t chip, float* matrix) { return getChipOption(c, kPostMatrix, chip, matrix); }
// The six words go out as they stand, with no range test on any of them.
ZANT_API int32_t ZANT_CALL zantSetIntMSAASamplePositions(ZantContext c, uint32_t chip, const uint32_t* positions) { return setChipOption(c, kIntMSAASamplePositions, chip, positions); }
ZANT_API int32_t ZANT_CALL zantGetIntMSAASamplePositions(ZantContext c, uint32_t chip, uint32_t* positions) { return getChipOption(c, kIntMSAASamplePositions, chip, positions); }

// setEscapeOption reads option.words words from this address, and kSensorMode has one, so the
// parameter itself serves as the array.
ZANT_API int32_t ZANT_CALL zantSetSensorMode(ZantContext c, uint32_t mode) { return setEscapeOption(c, kSensorMode, &mode); }
// &mode is the address of the pointer, which makes it a list of one output pointer. A null `mode`
// is therefore found as the first entry of that list, before the driver is asked.
ZANT_API int32_t ZANT_CALL zantGetSensorMode(ZantContext c, uint32_t* mode) { return getEscapeOption(c, kSensorMode, &mode); }
// clang-format on

ZANT_API int32_t ZANT_CALL zantSetExtMSAASamplePos(ZantContext c, uint32_t chip, float x, float y) {
    // Brings the two coordinates into consecutive words, the layout setChipOption expects for an
    // option with two rows.
    const FloatPair pair{x, y};
    return setChipOption(c, kExtMSAASamplePos, chip, &pair);
}

ZANT_API int32_t ZANT_CALL zantGetExtMSAASamplePos(ZantContext c, uint32_t chip, float* x,
                                                   float* y) {
    // Checked here because getChipOption is given the address of the local pair and could not
    // notice a null x or y. The stock rule still comes first: its refusal is returned if there is
    // one, and ZANT_INVALID_PARAMETER only otherwise.
    if (x == nullptr || y == nullptr)
        return refuseStockAdapter(c).value_or(ZANT_INVALID_PARAMETER);
    FloatPair pair{};
    // A bad chip index or a failed read comes back in `result`, and the zeroed pair is then
    // dropped.
    const int32_t result = getChipOption(c, kExtMSAASamplePos, chip, &pair);
    if (result == ZANT_NO_ERROR) {
        *x = pair.x;
        *y = pair.y;
    }
    // On success both coordinates have been set; on failure neither has been touched.
    return result;
}

} // extern "C"
