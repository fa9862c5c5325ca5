// The driver settings store against Wine's registry: which keys a read or a
// write opens or creates, the value types it stores, REG_BINARY values
// shorter or longer than their row, and a key that may only be read.
#include "kt/zant/settings_store.h"
#include "wine_registry_key.h"

#include <array>
#include <bit>
#include <cstdint>

namespace kt::test {
namespace {

using namespace kt::zant;
namespace reg = kt::platform::reg;

// Put into outputs before a call: an element that still holds it afterwards was not written. It
// differs from the defaults 0, 1 and 2 expected below.
constexpr uint32_t kFiller = 0xEEEEEEEE;

// The suite name is part of the key path, so these tests get keys of their own.
class SettingsStoreOnWine : public WineRegistryTest {};

TEST_F(SettingsStoreOnWine, BoardReadWithoutTheSettingsKeyFailsAndCreatesNothing) {
    // The driver key exists but its Corvalt subkey does not, so the failure is due to the settings
    // key alone.
    createKey(path());
    uint32_t value = kFiller;
    EXPECT_FALSE(zantReadSetting(path(), row::kExternalMsaaSamples, &value));
    EXPECT_EQ(value, kFiller);
    EXPECT_FALSE(keyExists(below("Corvalt")));
}

TEST_F(SettingsStoreOnWine, BoardReadOfAMissingValueGivesTheDefault) {
    // Here the settings key exists without the value, which counts as a successful read of the
    // default, unlike a missing key.
    createKey(below("Corvalt"));
    uint32_t value = kFiller;
    EXPECT_TRUE(zantReadSetting(path(), row::kTextureClampCompatibility, &value));
    EXPECT_EQ(value, 1u);
}

TEST_F(SettingsStoreOnWine, ChipReadCreatesTheChipKeyAndGivesTheDefault) {
    createKey(path());
    uint32_t value = kFiller;
    // Unlike the board read, a chip read creates its key when it is missing. Row constants are
    // indices, so adding 2 selects the row two places further on; a row inserted between them
    // would change what this reads.
    EXPECT_TRUE(zantReadChipSetting(path(), 3, row::kSuperTileEnable + 2, &value));
    EXPECT_EQ(value, 2u); // SuperTileTopology
    EXPECT_TRUE(keyExists(below("Corvalt\\PerChipState3")));
    // Only the key of the chip that was asked for is made.
    EXPECT_FALSE(keyExists(below("Corvalt\\PerChipState0")));
}

TEST_F(SettingsStoreOnWine, WritesStoreWordsAsDwordAndArraysAsBinary) {
    createKey(path());
    ASSERT_TRUE(zantWriteChipSettingFloat(path(), 0, row::kExtMsaaOffsetX, 0.25f));
    std::array<float, 16> matrix{};
    // The elements run from 0 to 7.5 in steps of 0.5, which floats hold exactly, so the comparison
    // after the round trip can be exact.
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = static_cast<float>(i) / 2;
    ASSERT_TRUE(zantWriteChipFloatArray(path(), 0, row::kPreMatrix, 16, matrix.data()));

    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(queryValue(below("Corvalt\\PerChipState0"), "ExtMsaaOffsetX", type, bytes));
    EXPECT_EQ(type, reg::kTypeDword);
    ASSERT_EQ(bytes.size(), 4u);
    uint32_t word = 0;
    std::memcpy(&word, bytes.data(), 4);
    // The DWORD holds the float's bit pattern, not a number converted to an integer: 0.25f is
    // stored as 0x3E800000.
    EXPECT_EQ(word, std::bit_cast<uint32_t>(0.25f));
    ASSERT_TRUE(queryValue(below("Corvalt\\PerChipState0"), "PreMatrix", type, bytes));
    EXPECT_EQ(type, reg::kTypeBinary);
    // Sixteen floats of 4 bytes each.
    EXPECT_EQ(bytes.size(), 64u);

    std::array<float, 16> back{};
    ASSERT_TRUE(zantReadChipFloatArray(path(), 0, row::kPreMatrix, 16, back.data()));
    EXPECT_EQ(back, matrix);
    float offset = 0;
    ASSERT_TRUE(zantReadChipSettingFloat(path(), 0, row::kExtMsaaOffsetX, &offset));
    EXPECT_EQ(offset, 0.25f);
}

// A REG_BINARY value of another size than the row's: a shorter one fills
// only its own elements, a longer one counts as missing (the default).
struct BinaryCase {
    const char* name;
    std::vector<uint32_t> stored;
    // All six elements after the read, with kFiller where the read must leave the caller's array
    // alone.
    std::array<uint32_t, 6> expected;
};

class BinaryValueSizes : public WineRegistryTest,
                         public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(BinaryValueSizes, ReadAsTheRowAllows) {
    const BinaryCase& c = GetParam();
    const std::string chipKey = below("Corvalt\\PerChipState0");
    // The row takes 6 words, or 24 bytes. The cases store 24, 8 and 28 bytes, and the read reports
    // success for each of them.
    setValue(chipKey, "IntMsaaSamples", reg::kTypeBinary, c.stored.data(),
             static_cast<uint32_t>(c.stored.size() * 4));
    std::array<uint32_t, 6> values;
    values.fill(kFiller);
    ASSERT_TRUE(zantReadChipArray(path(), 0, row::kIntMsaaSamples, 6, values.data()));
    EXPECT_EQ(values, c.expected);
}

const uint32_t* intMsaaDefault() {
    return zantSettingTable[row::kIntMsaaSamples].defaultWords;
}

// Takes the expected words from the library's own table, so the "longer" case follows a change of
// the defaults. The copy takes 24 bytes, so the row needs at least six default words.
std::array<uint32_t, 6> defaults() {
    std::array<uint32_t, 6> words{};
    std::memcpy(words.data(), intMsaaDefault(), sizeof words);
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    OnWine, BinaryValueSizes,
    ::testing::Values(BinaryCase{"exact", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
                      BinaryCase{"shorter", {7, 8}, {7, 8, kFiller, kFiller, kFiller, kFiller}},
                      BinaryCase{"longer", {1, 2, 3, 4, 5, 6, 7}, defaults()}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsStoreOnWine, AScalarStoredAsEightBytesCountsAsMissing) {
    // The low half of the stored value is 5, so a read that merely cut it to 4 bytes would give 5
    // instead of the default 0.
    const uint64_t wide = 5;
    setValue(below("Corvalt"), "ExternalMsaaSamples", reg::kTypeBinary, &wide, sizeof wide);
    uint32_t value = kFiller;
    EXPECT_TRUE(zantReadSetting(path(), row::kExternalMsaaSamples, &value));
    EXPECT_EQ(value, 0u);
}

TEST_F(SettingsStoreOnWine, AKeyThatMayOnlyBeReadRefusesWritesAndKeepsItsValue) {
    // This write creates the key and stores 1 while writing is still allowed; the later attempt to
    // store 0 must fail and leave the 1 readable.
    ASSERT_TRUE(zantWriteChipSetting(path(), 0, row::kSuperTileEnable, 1));
    ASSERT_TRUE(platform::win32::testing::makeKeyReadOnly(below("Corvalt\\PerChipState0").c_str()));
    EXPECT_FALSE(zantWriteChipSetting(path(), 0, row::kSuperTileEnable, 0));
    uint32_t value = kFiller;
    EXPECT_TRUE(zantReadChipSetting(path(), 0, row::kSuperTileEnable, &value));
    EXPECT_EQ(value, 1u);
}

} // namespace
} // namespace kt::test
