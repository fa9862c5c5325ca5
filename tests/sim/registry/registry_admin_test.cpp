// The administration side of the registry and the text forms of values.
#include "platform/sim/registry/registry_text.h"
#include "registry_test_support.h"

#include <optional>

namespace kt::sim::testing {
namespace {

namespace reg = kt::platform::reg;

using RegistryAdminTest = RegistryTest;

// Seeds in an order that isn't the expected one. Names sort without regard to case: a plain byte
// comparison would put "OpenGL" before "corvalt".
TEST_F(RegistryAdminTest, ListingShowsSubkeysAndValuesInNameOrder) {
    ASSERT_EQ(registry.seedValue("Driver", "zeta", reg::kTypeSz, bytesOf({"z", 2})), reg::kSuccess);
    ASSERT_EQ(registry.seedValue("Driver", "Alpha", reg::kTypeDword, dwordBytes(5)), reg::kSuccess);
    ASSERT_EQ(registry.seedKey("Driver\\OpenGL"), reg::kSuccess);
    ASSERT_EQ(registry.seedKey("Driver\\corvalt"), reg::kSuccess);

    KeyListing listing;
    ASSERT_EQ(registry.listKey("Driver", listing), reg::kSuccess);
    EXPECT_EQ(listing.subkeys, (std::vector<std::string>{"corvalt", "OpenGL"}));
    ASSERT_EQ(listing.values.size(), 2u);
    EXPECT_EQ(listing.values[0].name, "Alpha");
    EXPECT_EQ(listing.values[0].type, reg::kTypeDword);
    EXPECT_EQ(listing.values[0].data, dwordBytes(5));
    EXPECT_EQ(listing.values[1].name, "zeta");
}

// Writes on the administration side and reads through the port, so both must agree on path, type
// and bytes. The length 13 counts the NUL, which is stored as part of the value.
TEST_F(RegistryAdminTest, SeededValueReadsBackThroughThePort) {
    ASSERT_EQ(registry.seedValue("System\\Video\\Device0", "DriverVersion", reg::kTypeSz,
                                 bytesOf({"6.14.10.6543", 13})),
              reg::kSuccess);
    RegistryValue value;
    ASSERT_EQ(read("System\\Video\\Device0", "DriverVersion", value), reg::kSuccess);
    EXPECT_EQ(value.type, reg::kTypeSz);
    EXPECT_EQ(value.data, bytesOf({"6.14.10.6543", 13}));
}

TEST_F(RegistryAdminTest, DeleteValueRemovesOnlyThatValue) {
    ASSERT_EQ(registry.seedValue("Driver", "A", reg::kTypeDword, dwordBytes(1)), reg::kSuccess);
    ASSERT_EQ(registry.seedValue("Driver", "B", reg::kTypeDword, dwordBytes(2)), reg::kSuccess);
    // Names match whatever their case, so this deletes "A" from "Driver". The next call finds
    // nothing left and must say so, not report success again.
    EXPECT_EQ(registry.deleteValue("driver", "a"), reg::kSuccess);
    EXPECT_EQ(registry.deleteValue("Driver", "A"), reg::kFileNotFound);
    RegistryValue value;
    EXPECT_EQ(registry.getValue("Driver", "A", value), reg::kFileNotFound);
    EXPECT_EQ(registry.getValue("Driver", "B", value), reg::kSuccess);
}

TEST_F(RegistryAdminTest, DeleteKeyRemovesTheWholeSubtree) {
    ASSERT_EQ(registry.seedValue("Driver\\Corvalt\\PerChipState0", "SuperTileX", reg::kTypeDword,
                                 dwordBytes(4)),
              reg::kSuccess);
    ASSERT_EQ(registry.seedValue("Driver\\OpenGL", "OGLLODBias", reg::kTypeDword, dwordBytes(0)),
              reg::kSuccess);
    // Deletes the parent of the key that holds SuperTileX, again in another case. The value two
    // levels down must go with it, while the OpenGL key beside it stays.
    ASSERT_EQ(registry.deleteKey("DRIVER\\CORVALT"), reg::kSuccess);

    RegistryValue value;
    EXPECT_EQ(read("Driver\\Corvalt\\PerChipState0", "SuperTileX", value), reg::kFileNotFound);
    EXPECT_EQ(read("Driver\\OpenGL", "OGLLODBias", value), reg::kSuccess) << "sibling survives";
    // A key made again under the same name starts empty.
    ASSERT_EQ(registry.seedKey("Driver\\Corvalt\\PerChipState0"), reg::kSuccess);
    // Values left behind by the deletion would turn up again under the remade key, so an empty
    // listing proves that they were removed and not just cut off.
    KeyListing listing;
    ASSERT_EQ(registry.listKey("Driver\\Corvalt\\PerChipState0", listing), reg::kSuccess);
    EXPECT_TRUE(listing.values.empty());
}

// Three refusals that callers can tell apart: a key that doesn't exist is not found, deleting the
// root is denied, and a path that starts with a backslash is a bad path name.
TEST_F(RegistryAdminTest, MissingKeysAndTheRootAreRefused) {
    KeyListing listing;
    RegistryValue value;
    EXPECT_EQ(registry.listKey("Nowhere", listing), reg::kFileNotFound);
    EXPECT_EQ(registry.getValue("Nowhere", "x", value), reg::kFileNotFound);
    EXPECT_EQ(registry.deleteValue("Nowhere", "x"), reg::kFileNotFound);
    EXPECT_EQ(registry.deleteKey("Nowhere"), reg::kFileNotFound);
    EXPECT_EQ(registry.deleteKey(""), reg::kAccessDenied);
    EXPECT_EQ(registry.seedKey("\\Bad"), regstatus::kBadPathname);
}

// A type can be given by name, with or without "REG_" and in any case, or as a number. The prefix
// alone, an unknown name and empty text give no type. In the other direction, a type without a
// name is written as its number, so 7 becomes "7" and can be parsed again.
TEST(RegistryTextTest, TypeNames) {
    struct Case {
        const char* text;
        std::optional<uint32_t> type;
    };
    for (const Case& c :
         {Case{"sz", reg::kTypeSz}, Case{"REG_SZ", reg::kTypeSz}, Case{"Binary", reg::kTypeBinary},
          Case{"reg_dword", reg::kTypeDword}, Case{"7", 7u}, Case{"REG_", std::nullopt},
          Case{"qword", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseValueType(c.text), c.type);
    }
    EXPECT_EQ(valueTypeName(reg::kTypeDword), "REG_DWORD");
    EXPECT_EQ(valueTypeName(7), "7");
}

TEST(RegistryTextTest, EncodingValueText) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        uint32_t type;
        const char* text;
        // No value means the text is refused. That differs from an empty vector, which is a valid
        // binary value of no bytes.
        std::optional<Bytes> bytes;
    };
    // DWORD text may be signed or unsigned: "-1" wraps to 0xFFFFFFFF, while 4294967296 and
    // -2147483649 lie just outside 32 bits and are refused, as is trailing text. A string gains a
    // NUL, so "" becomes one zero byte. Binary text takes pairs of hex digits with spaces or
    // commas between them; the odd digit in "abc" is refused. Type 7, which has no name, is read
    // as hex bytes too.
    const Case cases[] = {
        {reg::kTypeDword, "42", dwordBytes(42)},
        {reg::kTypeDword, "0x3F000000", dwordBytes(0x3F000000)},
        {reg::kTypeDword, "4294967295", dwordBytes(0xFFFFFFFF)},
        {reg::kTypeDword, "-1", dwordBytes(0xFFFFFFFF)},
        {reg::kTypeDword, "4294967296", std::nullopt},
        {reg::kTypeDword, "-2147483649", std::nullopt},
        {reg::kTypeDword, "12abc", std::nullopt},
        {reg::kTypeDword, "", std::nullopt},
        {reg::kTypeSz, "6.14", Bytes{'6', '.', '1', '4', 0}},
        {reg::kTypeSz, "", Bytes{0}},
        {reg::kTypeBinary, "01ff", Bytes{0x01, 0xff}},
        {reg::kTypeBinary, "01 FF, 7a", Bytes{0x01, 0xff, 0x7a}},
        {reg::kTypeBinary, "", Bytes{}},
        {reg::kTypeBinary, "abc", std::nullopt},
        {reg::kTypeBinary, "zz", std::nullopt},
        {7, "00", Bytes{0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(valueTypeName(c.type)) + " '" + c.text + "'");
        EXPECT_EQ(encodeValue(c.type, c.text), c.bytes);
    }
}

TEST(RegistryTextTest, FormattingValues) {
    EXPECT_EQ(formatValue(reg::kTypeDword, dwordBytes(42)), "0x0000002a (42)");
    // A string is shown up to its first NUL, so the 4 bytes after it are dropped. The next case
    // has no NUL and is shown whole, which means the formatter has to stop at the end of the data
    // as well.
    EXPECT_EQ(formatValue(reg::kTypeSz, bytesOf({"6.14\0junk", 9})), "6.14");
    EXPECT_EQ(formatValue(reg::kTypeSz, bytesOf("no nul")), "no nul");
    EXPECT_EQ(formatValue(reg::kTypeBinary, std::vector<uint8_t>{0x01, 0xff}), "01 ff");
    // Two bytes can't be read as a 32-bit number, so the value falls back to the form used for
    // binary data.
    EXPECT_EQ(formatValue(reg::kTypeDword, std::vector<uint8_t>{0x01, 0x02}), "01 02")
        << "a DWORD of the wrong size shows its bytes";
}

} // namespace
} // namespace kt::sim::testing
