// The settings store against the simulated registry: keys opened, created or
// left alone, default substitution, partial array reads, float encodings,
// composed paths that do not fit, and a registry that refuses writes below
// one key.
#include "child_process.h"
#include "kt/zant/settings_store.h"
#include "settings_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace kt::zant;
using namespace kt::test;

// --- the table ---------------------------------------------------------------

TEST(SettingTable, NamesAreUniqueAndEachRowHoldsItsDefaultSize) {
    // A set's insert reports false in its second member when the name is already there, so a
    // duplicate row fails on its own name and the loop goes on to the rest.
    std::set<std::string> names;
    for (const ZantSetting& setting : zantSettingTable) {
        EXPECT_TRUE(names.insert(setting.valueName).second) << setting.valueName;
        const bool array =
            setting.kind == SettingKind::IntegerArray || setting.kind == SettingKind::FloatArray;
        // Array rows point at a list of default words, while scalar rows leave that pointer null
        // and keep their single default in defaultWord. A reader can therefore rely on the pointer
        // for array rows only.
        EXPECT_EQ(setting.defaultWords != nullptr, array) << setting.valueName;
        if (!array) {
            EXPECT_EQ(setting.defaultSize, 4u) << setting.valueName;
        }
    }
    // Pins the valid row numbers to 0 through 41. The test that passes row 42 as the first one
    // past the end depends on this count.
    EXPECT_EQ(names.size(), 42u);
}

// Rows the option functions name, with the defaults the driver expects.
struct RowCase {
    uint32_t row;
    const char* name;
    SettingKind kind;
    SettingScope scope;
    // Holds the raw 32-bit word for float rows too, so 0 here stands for 0.0f.
    uint32_t defaultWord;
};

TEST(SettingTable, RowsNamedByTheOptionsHoldTheirNamesAndDefaults) {
    // Some rows are reached by an offset from a named one, such as kSuperTileEnable + 1. Inserting
    // or moving a row inside that run would make those offsets land on another setting, and the
    // name check below would show it.
    const RowCase cases[] = {
        {row::kExternalMsaaSamples, "ExternalMsaaSamples", SettingKind::Integer,
         SettingScope::Board, 0},
        {row::kTextureClampCompatibility, "TextureClampCompatibility", SettingKind::Integer,
         SettingScope::Board, 1},
        {row::kAggressiveDLOpt, "AggressiveDLOpt", SettingKind::Integer, SettingScope::Board, 1},
        {14, "SensorOverride", SettingKind::Integer, SettingScope::None, 0xAF},
        {row::kStereoFocalDistance, "StereoFocalDistance", SettingKind::Float, SettingScope::Board,
         0},
        {row::kSuperTileEnable + 1, "SuperTileSize", SettingKind::Integer, SettingScope::PerChip,
         1},
        {row::kSuperTileEnable + 2, "SuperTileTopology", SettingKind::Integer,
         SettingScope::PerChip, 2},
        {row::kSuperTileEnable + 5, "SuperTileGroupAorB", SettingKind::Integer,
         SettingScope::PerChip, 0},
        {row::kExtMsaaOffsetY, "ExtMsaaOffsetY", SettingKind::Float, SettingScope::PerChip, 0},
        {row::kMatricesSameAsChip, "MatricesSameAsChip", SettingKind::Integer,
         SettingScope::PerChip, 0},
    };
    for (const RowCase& c : cases) {
        const ZantSetting& setting = zantSettingTable[c.row];
        EXPECT_STREQ(setting.valueName, c.name) << c.row;
        EXPECT_EQ(setting.kind, c.kind) << c.name;
        EXPECT_EQ(setting.scope, c.scope) << c.name;
        EXPECT_EQ(setting.defaultWord, c.defaultWord) << c.name;
    }
    // Six 32-bit words make the 24 bytes. The second and the last word are sampled, so a list that
    // is shifted or cut short is noticed.
    const ZantSetting& samples = zantSettingTable[row::kIntMsaaSamples];
    EXPECT_EQ(samples.defaultSize, 24u);
    EXPECT_EQ(samples.defaultWords[1], 0x11A4417Au);
    EXPECT_EQ(samples.defaultWords[5], 0x017B37B9u);
    for (uint32_t matrixRow : {row::kPreMatrix, row::kPostMatrix}) {
        const ZantSetting& matrix = zantSettingTable[matrixRow];
        ASSERT_EQ(matrix.defaultSize, 64u);
        // Indexes 0, 5, 10 and 15 are the multiples of 5 below 16, which is the diagonal of a 4 by
        // 4 matrix. The default is thus the identity, held as float bit patterns.
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(matrix.defaultWords[i], i % 5 == 0 ? bitsOf(1.0f) : 0u) << i;
    }
}

TEST(SettingTable, NamesAreFoundWithoutRegardToCase) {
    uint32_t row = 0;
    ASSERT_NE(findSetting("stereofocaldistance", &row), nullptr);
    EXPECT_EQ(row, row::kStereoFocalDistance);
    // A leading part of a name is not a match; the whole name has to agree. A null name is
    // answered with null as well.
    EXPECT_EQ(findSetting("StereoFocal"), nullptr);
    EXPECT_EQ(findSetting(nullptr), nullptr);
}

// --- scalars ----------------------------------------------------------------------

class Store : public testing::Test {
protected:
    explicit Store(const char* preset = "720q") : home_(preset) {}
    // The check sits here and not in the constructor because a fatal failure in SetUp keeps the
    // test body from running, so no test goes on to dereference a null context.
    void SetUp() override { ASSERT_NE(context_.get(), nullptr); }
    const char* driverKey() const { return context_->driverKeyPath; }

    // Declaration order matters: members are built top down and destroyed bottom up, so the
    // simulated home is in place before the context opens and outlives it.
    SimHome home_;
    ScopedContext context_;
};

TEST_F(Store, AChipReadCreatesTheChipKeyAndYieldsTheDefault) {
    // Without this check, a key that was there from the start would make the last expectation pass
    // without proving that the read created it.
    ASSERT_FALSE(keyExists(chipKey(context_.get(), 3)));
    uint32_t size = 99;
    EXPECT_TRUE(zantReadChipSetting(driverKey(), 3, row::kSuperTileEnable + 1, &size));
    EXPECT_EQ(size, 1u);
    EXPECT_TRUE(keyExists(chipKey(context_.get(), 3)));
}

TEST_F(Store, AMissingBoardValueYieldsItsDefault) {
    // Both start at 99, which is neither default, so a read that returned true without storing
    // anything would fail the comparisons.
    uint32_t fog = 99, dlOpt = 99;
    EXPECT_TRUE(zantReadSetting(driverKey(), row::kFogPerPixel, &fog));
    EXPECT_TRUE(zantReadSetting(driverKey(), row::kAggressiveDLOpt, &dlOpt));
    EXPECT_EQ(fog, 0u);
    EXPECT_EQ(dlOpt, 1u);
}

TEST_F(Store, AStoredValueIsReadAsItIsAndItsTypeIsNotExamined) {
    placeDword(settingsKey(context_.get()), "FogPerPixel", 7);
    uint32_t fog = 0;
    EXPECT_TRUE(zantReadSetting(driverKey(), row::kFogPerPixel, &fog));
    EXPECT_EQ(fog, 7u);
    // Replaces the DWORD with a binary value of the same four bytes' length. The scalar read still
    // accepts it, so the length decides and not the type.
    placeValue(settingsKey(context_.get()), "FogPerPixel", reg::kTypeBinary,
               wordBytes({0x01020304}));
    EXPECT_TRUE(zantReadSetting(driverKey(), row::kFogPerPixel, &fog));
    EXPECT_EQ(fog, 0x01020304u);
}

// A value that is not four bytes long is not a 32-bit value: the default.
TEST_F(Store, ScalarsOfAnotherSizeYieldTheDefault) {
    // Lengths of 2, 5 and 0 bytes cover too short, too long and empty. Each read still returns
    // true, because falling back to the default counts as success.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{1, 2, 3, 4, 5},
          std::vector<uint8_t>{}}) {
        placeValue(settingsKey(context_.get()), "AggressiveDLOpt", reg::kTypeBinary, bytes);
        uint32_t value = 99;
        EXPECT_TRUE(zantReadSetting(driverKey(), row::kAggressiveDLOpt, &value));
        EXPECT_EQ(value, 1u) << bytes.size() << " bytes";
    }
}

TEST_F(Store, FloatsTravelAsTheirBitPatterns) {
    EXPECT_TRUE(zantWriteSettingFloat(driverKey(), row::kStereoFocalDistance, 0.5f));
    const auto stored = storedValue(settingsKey(context_.get()), "StereoFocalDistance");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::kTypeDword);
    // 0.5f is 0x3F000000 in IEEE 754: sign 0, exponent field 126, fraction 0. The float is stored
    // as that word under the DWORD type, not converted to an integer.
    EXPECT_EQ(stored->data, wordBytes({0x3F000000}));
    float value = 0;
    EXPECT_TRUE(zantReadSettingFloat(driverKey(), row::kStereoFocalDistance, &value));
    EXPECT_EQ(value, 0.5f);

    // Nothing is stored for chip 0, so this takes the default path: the table's word 0 is
    // reinterpreted as 0.0f.
    float offset = 99;
    EXPECT_TRUE(zantReadChipSettingFloat(driverKey(), 0, row::kExtMsaaOffsetX, &offset));
    EXPECT_EQ(offset, 0.0f);
    EXPECT_TRUE(zantWriteChipSettingFloat(driverKey(), 1, row::kExtMsaaOffsetX, -2.25f));
    EXPECT_EQ(storedDword(chipKey(context_.get(), 1), "ExtMsaaOffsetX"), bitsOf(-2.25f));
}

TEST_F(Store, RowsOutsideTheTableAreRefused) {
    uint32_t value = 5;
    // Row 42 is one past the last index. The call must refuse it before touching the output, which
    // is why value is still 5 at the end.
    EXPECT_FALSE(zantReadSetting(driverKey(), 42, &value));
    EXPECT_FALSE(zantWriteSetting(driverKey(), 42, 1));
    EXPECT_FALSE(zantWriteChipSetting(driverKey(), 0, row::kPreMatrix, 1)); // not a scalar
    EXPECT_EQ(value, 5u);
}

// --- arrays -------------------------------------------------------------------------

struct MatrixCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique among the cases.
    const char* name;
    uint32_t type;
    std::vector<float> stored; // elements as stored
    // All sixteen elements of the caller's array after the read, including those the read is
    // expected to leave as they were.
    std::vector<float> expected;
};

// Does not derive from Store, so the test body builds its own home and context in the same order.
class StoredMatrix : public testing::TestWithParam<MatrixCase> {};

// Copies the floats' memory as it lies, four bytes each, so 20 values become the 80 bytes of the
// oversized case.
std::vector<uint8_t> floatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(4 * values.size());
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The caller's array starts as 100, 101, ...: what a read leaves alone shows.
TEST_P(StoredMatrix, ReadsAsTheLibraryDefines) {
    const MatrixCase& c = GetParam();
    SimHome home;
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Puts the value straight into the chip key and bypasses the store's own writer, so types and
    // lengths that the writer would not produce can be tried.
    placeValue(chipKey(context.get(), 0), "PreMatrix", c.type, floatBytes(c.stored));
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(100 + i);
    // True is expected in each case: a stored value of the wrong type or size is replaced by the
    // default and does not make the read fail.
    EXPECT_TRUE(zantReadChipFloatArray(context->driverKeyPath, 0, row::kPreMatrix, 16, matrix));
    EXPECT_EQ(std::vector<float>(matrix, matrix + 16), c.expected);
}

// counting(108, 8) gives 108 through 115, the very numbers the test put into elements 8 to 15
// beforehand.
std::vector<float> counting(int from, int count) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(float(from + i));
    return values;
}

// The first list is taken by value, so it can be extended and returned without changing the
// caller's.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The array holds 64 bytes. A shorter binary value of 32 bytes fills elements 0 to 7 and leaves
// the rest alone, while 80 bytes are not cut down but replaced by the default. The text case has
// exactly 64 bytes and is still turned away, so arrays, unlike scalars, do have their type
// examined.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredMatrix,
    testing::Values(
        MatrixCase{"Sixteen", reg::kTypeBinary, counting(1, 16), counting(1, 16)},
        MatrixCase{"DwordIsTreatedAsMissing", reg::kTypeDword, {7.0f}, identityMatrix()},
        MatrixCase{"EightyBytesAreTooMany", reg::kTypeBinary, counting(1, 20), identityMatrix()},
        MatrixCase{"ThirtyTwoBytesFillEightElements", reg::kTypeBinary, counting(1, 8),
                   concat(counting(1, 8), counting(108, 8))},
        MatrixCase{"TextIsTreatedAsMissing", reg::kTypeSz, counting(1, 16), identityMatrix()}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Store, ArraysAreWrittenAsBinaryInElementOrder) {
    const uint32_t positions[6] = {1, 2, 3, 4, 0xDEADBEEF, 6};
    // Six elements match the row's 24 default bytes. The value is checked twice, once as raw
    // stored bytes and once through the array reader.
    EXPECT_TRUE(zantWriteChipArray(driverKey(), 2, row::kIntMsaaSamples, 6, positions));
    const auto stored = storedValue(chipKey(context_.get(), 2), "IntMsaaSamples");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::kTypeBinary);
    EXPECT_EQ(stored->data, wordBytes({1, 2, 3, 4, 0xDEADBEEF, 6}));
    uint32_t back[6] = {};
    EXPECT_TRUE(zantReadChipArray(driverKey(), 2, row::kIntMsaaSamples, 6, back));
    EXPECT_EQ(std::vector<uint32_t>(back, back + 6),
              std::vector<uint32_t>(positions, positions + 6));
}

TEST_F(Store, AnArrayReadFailsWhenTheDefaultDoesNotFit) {
    // Four elements offer 16 bytes, but the default needs 24. With nothing stored, the read has to
    // fall back to that default, and it fails without writing a shortened copy.
    uint32_t small[4] = {9, 9, 9, 9};
    EXPECT_FALSE(zantReadChipArray(driverKey(), 0, row::kIntMsaaSamples, 4, small));
    EXPECT_EQ(small[0], 9u);
}

// --- keys that are never created ---------------------------------------------------------

class StoreWithoutSettingsKey : public Store {
protected:
    StoreWithoutSettingsKey() : Store("720q-no-settings-key") {}
};

TEST_F(StoreWithoutSettingsKey, BoardReadsAndWritesFailAndCreateNothing) {
    // Confirms that the preset really starts without the key; otherwise the failures below would
    // have another cause.
    ASSERT_FALSE(keyExists(settingsKey(context_.get())));
    uint32_t value = 99;
    EXPECT_FALSE(zantReadSetting(driverKey(), row::kFogPerPixel, &value));
    EXPECT_EQ(value, 99u);
    EXPECT_FALSE(zantWriteSetting(driverKey(), row::kFogPerPixel, 1));
    EXPECT_FALSE(zantWriteSettingFloat(driverKey(), row::kStereoFocalDistance, 1.0f));
    EXPECT_FALSE(keyExists(settingsKey(context_.get())));
}

TEST_F(StoreWithoutSettingsKey, AChipWriteCreatesTheSettingsKeyOnTheWay) {
    // Tracing is switched on after the fixture has opened its context, just before the one write
    // that is being observed.
    home_.setTrace(true);
    EXPECT_TRUE(zantWriteChipSetting(driverKey(), 1, row::kSuperTileEnable, 1));
    EXPECT_TRUE(keyExists(settingsKey(context_.get())));
    EXPECT_EQ(storedDword(chipKey(context_.get(), 1), "SuperTileEnable"), 1u);
    // Keeps only the key creations, in the order they were made. The comparison requires the
    // settings key first, then the chip key beneath it, and nothing else.
    std::vector<std::string> created;
    for (const TraceRecord& write : registryWrites(home_))
        if (write.op == "createKey")
            created.push_back(write.key);
    EXPECT_EQ(created,
              (std::vector<std::string>{settingsKey(context_.get()), chipKey(context_.get(), 1)}));
}

TEST_F(Store, DriverValueWritesNeverCreateTheirKey) {
    const std::string missing = std::string(driverKey()) + "\\Elsewhere";
    // The driver value functions return a status, where 0 is success and 1 is failure, the reverse
    // of the true and false of the setting functions.
    EXPECT_EQ(zantWriteDriverValue(missing.c_str(), "OGLLODBias", 1), 1);
    EXPECT_FALSE(keyExists(missing));
    EXPECT_EQ(zantWriteDriverValue(context_->openGLKeyPath, "OGLLODBias", 3), 0);
    EXPECT_EQ(storedDword(context_->openGLKeyPath, "OGLLODBias"), 3u);
}

TEST_F(Store, DriverValueReadsHaveNoDefault) {
    uint32_t value = 99;
    EXPECT_EQ(zantReadDriverValue(context_->openGLKeyPath, "OGLLODBias", &value), 0);
    // As these reads have no default, the 0 that replaced 99 must be a value already stored there.
    // Once it is removed, the same read fails and leaves the output alone.
    EXPECT_EQ(value, 0u);
    removeValue(context_->openGLKeyPath, "OGLLODBias");
    value = 99;
    EXPECT_EQ(zantReadDriverValue(context_->openGLKeyPath, "OGLLODBias", &value), 1);
    EXPECT_EQ(value, 99u);
    // Only four bytes make a 32-bit value.
    placeValue(context_->openGLKeyPath, "OGLLODBias", reg::kTypeBinary, {1, 2});
    EXPECT_EQ(zantReadDriverValue(context_->openGLKeyPath, "OGLLODBias", &value), 1);
    EXPECT_EQ(value, 99u);
}

// --- paths that do not fit 260 characters -------------------------------------------------

// A driver key path that leaves room for exactly `spare` more characters
// after "\Corvalt\PerChipState0" in a 260-character buffer with its NUL.
std::string driverKeyWithRoom(int spare) {
    // With spare 0 the sum is 259 - 22 - 39 = 198 filler characters, giving a driver key of 237;
    // adding the 22-character suffix makes 259, plus the NUL. The subtraction is unsigned, so
    // spare must not exceed 198.
    const std::string base = "SYSTEM\\CurrentControlSet\\Control\\Video\\";
    const size_t suffix = std::string("\\Corvalt\\PerChipState0").size();
    return base + std::string(259 - suffix - base.size() - size_t(spare), 'k');
}

TEST(StorePaths, AChipKeyPathOfExactly259CharactersIsUsed) {
    SimHome home;
    const std::string driverKey = driverKeyWithRoom(0);
    uint32_t value = 0;
    EXPECT_TRUE(zantReadChipSetting(driverKey.c_str(), 0, row::kSuperTileEnable + 1, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(keyExists(driverKey + "\\Corvalt\\PerChipState0"));
}

TEST(StorePaths, LongerComposedPathsAreRefusedAndCreateNothing) {
    SimHome home;
    const std::string driverKey = driverKeyWithRoom(0);
    uint32_t value = 99;
    float matrix[16] = {};
    // Chip 10 has two digits, which makes the path 260 characters and leaves no place for the NUL.
    EXPECT_FALSE(zantReadChipSetting(driverKey.c_str(), 10, row::kSuperTileEnable, &value));
    EXPECT_FALSE(zantWriteChipSetting(driverKey.c_str(), 10, row::kSuperTileEnable, 1));
    EXPECT_FALSE(zantReadChipFloatArray(driverKey.c_str(), 10, row::kPreMatrix, 16, matrix));
    EXPECT_EQ(value, 99u);
    // The settings key path alone would fit at 245 characters. Its absence shows that the refusal
    // comes before any key is created on the way.
    EXPECT_FALSE(keyExists(driverKey + "\\Corvalt"));

    // Longer than the buffer by itself, so even the shorter board path cannot be composed.
    const std::string longer = std::string(300, 'k');
    EXPECT_FALSE(zantReadSetting(longer.c_str(), row::kFogPerPixel, &value));
    EXPECT_FALSE(zantWriteSetting(longer.c_str(), row::kFogPerPixel, 1));
}

// --- a registry that refuses writes below one key ---------------------------------------------

TEST_F(Store, AReadOnlySettingsKeyStillReadsButTakesNoWrite) {
    uint32_t existing = 0;
    // Must come before the fault is set: this read creates the key for chip 0, which could not be
    // created afterwards.
    ASSERT_TRUE(zantReadChipSetting(driverKey(), 0, row::kSuperTileEnable, &existing));
    home_.setFault("registry=readonly:" + settingsKey(context_.get()));

    uint32_t value = 99;
    EXPECT_TRUE(zantReadSetting(driverKey(), row::kAggressiveDLOpt, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(zantWriteSetting(driverKey(), row::kAggressiveDLOpt, 0));
    EXPECT_FALSE(zantWriteChipSetting(driverKey(), 0, row::kSuperTileEnable, 1));
    // A chip read works where the chip key exists, and fails where it would
    // have to be created.
    EXPECT_TRUE(zantReadChipSetting(driverKey(), 0, row::kSuperTileEnable, &value));
    // Reset because the successful read above has overwritten it; only then does the unchanged 99
    // mean anything.
    value = 99;
    EXPECT_FALSE(zantReadChipSetting(driverKey(), 1, row::kSuperTileEnable, &value));
    EXPECT_EQ(value, 99u);
    EXPECT_FALSE(keyExists(chipKey(context_.get(), 1)));
    // Keys beside it still take writes.
    EXPECT_EQ(zantWriteDriverValue(context_->openGLKeyPath, "OGLLODBias", 2), 0);
}

TEST_F(Store, AnUnreachableChipKeyFailsEveryChipOperation) {
    // The fault names the key of chip 2 alone. Chip 3, whose key lies beside it, and the board
    // settings above it must go on working.
    home_.setFault("registry=unreachable:" + chipKey(context_.get(), 2));
    uint32_t value = 99;
    EXPECT_FALSE(zantReadChipSetting(driverKey(), 2, row::kSuperTileEnable, &value));
    EXPECT_FALSE(zantWriteChipSetting(driverKey(), 2, row::kSuperTileEnable, 1));
    EXPECT_EQ(value, 99u);
    EXPECT_TRUE(zantReadChipSetting(driverKey(), 3, row::kSuperTileEnable, &value));
    EXPECT_TRUE(zantReadSetting(driverKey(), row::kFogPerPixel, &value));
}

// --- persistence --------------------------------------------------------------------------------

TEST_F(Store, ValuesWrittenByOneProcessAreReadByAnother) {
    // The child reports through its exit code: 0 when the context opened and both writes
    // succeeded, 1 otherwise.
    const kt::test::ChildExit end = kt::test::runInChild([] {
        // Ends without taking the context down: each write is stored as made.
        const ZantContext context = zantInit();
        // Differs from the identity default at elements 0 and 13, among others, so a parent that
        // fell back to the default would read 1 and 0 there instead of 2 and 2.
        const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
        const bool written =
            context != nullptr &&
            zantWriteSettingFloat(context->driverKeyPath, row::kStereoFocalDistance, 2.5f) &&
            zantWriteChipFloatArray(context->driverKeyPath, 3, row::kPostMatrix, 16, matrix);
        return written ? 0 : 1;
    });
    // Stops here if the child failed, since the reads below would then only show defaults.
    ASSERT_EQ(end, kt::test::ChildExit::exitedWith(0));

    float distance = 0;
    float matrix[16] = {};
    EXPECT_TRUE(zantReadSettingFloat(driverKey(), row::kStereoFocalDistance, &distance));
    EXPECT_EQ(distance, 2.5f);
    EXPECT_TRUE(zantReadChipFloatArray(driverKey(), 3, row::kPostMatrix, 16, matrix));
    EXPECT_EQ(matrix[0], 2.0f);
    EXPECT_EQ(matrix[13], 2.0f);
    EXPECT_EQ(matrix[15], 1.0f);
}

} // namespace
