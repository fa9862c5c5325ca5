// The registry port's Win32 semantics: keys, names, value types, buffer
// sizes, access rights and handles.
#include "registry_test_support.h"

#include <array>
#include <cstring>

namespace kt::sim::testing {
namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;

constexpr uint32_t kGenericRead = 0x80000000;
constexpr uint32_t kKeyAllAccess = 0x000F003F;

using RegistryPortTest = RegistryTest;

TEST_F(RegistryPortTest, OpeningAMissingKeyFailsWithoutAHandle) {
    RegistryKey key = &key; // anything but null
    EXPECT_EQ(registry.openKey("Software\\Missing", reg::kKeyRead, &key), reg::kFileNotFound);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryPortTest, CreateKeyMakesEveryMissingParent) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver\\Corvalt\\PerChipState3", reg::kKeyWrite, &key),
              reg::kSuccess);
    EXPECT_EQ(registry.closeKey(key), reg::kSuccess);

    for (const char* path : {"Driver", "Driver\\Corvalt", "Driver\\Corvalt\\PerChipState3"})
        EXPECT_EQ(registry.closeKey(openOrFail(path, reg::kKeyRead)), reg::kSuccess) << path;
    KeyListing listing;
    ASSERT_EQ(registry.listKey("Driver\\Corvalt", listing), reg::kSuccess);
    EXPECT_EQ(listing.subkeys, std::vector<std::string>{"PerChipState3"});
}

TEST_F(RegistryPortTest, CreateKeyOpensAnExistingKeyAndKeepsItsValues) {
    ASSERT_EQ(registry.seedValue("Driver", "Speed", reg::kTypeDword, dwordBytes(7)), reg::kSuccess);
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead, &key), reg::kSuccess);
    uint32_t value = 0;
    uint32_t size = sizeof value;
    EXPECT_EQ(registry.queryValue(key, "Speed", nullptr, &value, &size), reg::kSuccess);
    EXPECT_EQ(value, 7u);
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(registry.seedKey("System\\CurrentControlSet\\Video"), reg::kSuccess);
    registry.closeKey(openOrFail("SYSTEM\\currentcontrolset\\vIDEO", reg::kKeyRead));

    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("system\\CURRENTCONTROLSET\\video\\Device0", reg::kKeyWrite, &key),
              reg::kSuccess);
    registry.closeKey(key);

    KeyListing root;
    ASSERT_EQ(registry.listKey("", root), reg::kSuccess);
    EXPECT_EQ(root.subkeys, std::vector<std::string>{"System"});
    KeyListing video;
    ASSERT_EQ(registry.listKey("sYsTeM\\CurrentControlSet\\Video", video), reg::kSuccess);
    EXPECT_EQ(video.subkeys, std::vector<std::string>{"Device0"});
}

TEST_F(RegistryPortTest, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    ASSERT_EQ(registry.setValue(key, "DriverVersion", reg::kTypeSz, "6.14", 5), reg::kSuccess);
    ASSERT_EQ(registry.setValue(key, "DRIVERVERSION", reg::kTypeSz, "7.1", 4), reg::kSuccess);

    char text[16] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(registry.queryValue(key, "driverversion", nullptr, text, &size), reg::kSuccess);
    EXPECT_STREQ(text, "7.1");
    registry.closeKey(key);

    KeyListing listing;
    ASSERT_EQ(registry.listKey("Driver", listing), reg::kSuccess);
    ASSERT_EQ(listing.values.size(), 1u);
    EXPECT_EQ(listing.values[0].name, "DriverVersion");
}

TEST_F(RegistryPortTest, PathFormsFollowWindowsRules) {
    ASSERT_EQ(registry.seedKey("Board\\Sub"), reg::kSuccess);
    struct Case {
        const char* path;
        int32_t status;
    };
    const Case cases[] = {
        {nullptr, reg::kSuccess},        // the root itself
        {"", reg::kSuccess},             // likewise
        {"Board\\Sub\\", reg::kSuccess}, // one trailing backslash is ignored
        {"\\Board", regstatus::kBadPathname},
        {"\\", regstatus::kBadPathname},
        {"Board\\\\Sub", regstatus::kBadPathname},
        {"Board\\Sub\\\\", regstatus::kBadPathname},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        for (auto call : {&SqliteRegistry::openKey, &SqliteRegistry::createKey}) {
            RegistryKey key = nullptr;
            EXPECT_EQ((registry.*call)(c.path, reg::kKeyRead, &key), c.status);
            EXPECT_EQ(key != nullptr, c.status == reg::kSuccess);
            registry.closeKey(key);
        }
    }
    KeyListing board;
    ASSERT_EQ(registry.listKey("Board", board), reg::kSuccess);
    EXPECT_EQ(board.subkeys, std::vector<std::string>{"Sub"}) << "a refused create made a key";
}

TEST_F(RegistryPortTest, ValuesOfAnyTypeAreStoredVerbatim) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"SzWithNul", reg::kTypeSz, {'a', 'b', 'c', 0}},
        {"SzWithoutNul", reg::kTypeSz, {'a', 'b', 'c'}},
        {"Binary", reg::kTypeBinary, {0x00, 0x01, 0xfe, 0xff}},
        {"EmptyBinary", reg::kTypeBinary, {}},
        {"Dword", reg::kTypeDword, dwordBytes(0x3F000000)},
        {"ShortDword", reg::kTypeDword, {0x01, 0x02}},
        {"MultiSz", 7, {'a', 0, 'b', 0, 0}},
        {"OddType", 0x12345678, {0x42}},
    };
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Values", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(registry.setValue(key, c.name, c.type, c.bytes.data(),
                                    static_cast<uint32_t>(c.bytes.size())),
                  reg::kSuccess);
        std::array<uint8_t, 32> buffer;
        buffer.fill(0xAA);
        uint32_t type = 0;
        uint32_t size = buffer.size();
        ASSERT_EQ(registry.queryValue(key, c.name, &type, buffer.data(), &size), reg::kSuccess);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer.begin()));
        EXPECT_EQ(buffer[size], 0xAA) << "wrote past the value";
    }
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, SettingAValueAgainReplacesItsTypeAndSize) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    const uint32_t dword = 5;
    const uint8_t matrix[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(registry.setValue(key, "PreMatrix", reg::kTypeDword, &dword, 4), reg::kSuccess);
    ASSERT_EQ(registry.setValue(key, "PreMatrix", reg::kTypeBinary, matrix, 8), reg::kSuccess);
    uint32_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(registry.queryValue(key, "PreMatrix", &type, nullptr, &size), reg::kSuccess);
    EXPECT_EQ(type, reg::kTypeBinary);
    EXPECT_EQ(size, 8u);
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, BufferSizeDecidesBetweenValueAndMoreData) {
    ASSERT_EQ(registry.seedValue("Driver", "DriverVersion", reg::kTypeSz, bytesOf({"6.14", 5})),
              reg::kSuccess);
    RegistryKey key = openOrFail("Driver", reg::kKeyRead);
    struct Case {
        uint32_t bufferSize;
        int32_t status;
    };
    for (const Case c : {Case{0, reg::kMoreData}, Case{4, reg::kMoreData}, Case{5, reg::kSuccess},
                         Case{64, reg::kSuccess}}) {
        SCOPED_TRACE(c.bufferSize);
        std::array<char, 64> buffer;
        buffer.fill('#');
        uint32_t type = 0;
        uint32_t size = c.bufferSize;
        EXPECT_EQ(registry.queryValue(key, "DriverVersion", &type, buffer.data(), &size), c.status);
        EXPECT_EQ(size, 5u) << "size needed or size copied";
        EXPECT_EQ(type, reg::kTypeSz);
        if (c.status == reg::kSuccess)
            EXPECT_STREQ(buffer.data(), "6.14");
        else
            EXPECT_EQ(buffer[0], '#') << "a too-small buffer was written";
    }
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, NullBufferAsksForSizeAndType) {
    ASSERT_EQ(registry.seedValue("Driver", "IntMsaaSamples", reg::kTypeBinary,
                                 std::vector<uint8_t>(24, 1)),
              reg::kSuccess);
    RegistryKey key = openOrFail("Driver", reg::kKeyRead);
    uint32_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(registry.queryValue(key, "IntMsaaSamples", &type, nullptr, &size), reg::kSuccess);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(type, reg::kTypeBinary);
    // Neither buffer nor size: an existence probe. A buffer without a size is refused.
    EXPECT_EQ(registry.queryValue(key, "IntMsaaSamples", nullptr, nullptr, nullptr), reg::kSuccess);
    uint8_t buffer[24];
    EXPECT_EQ(registry.queryValue(key, "IntMsaaSamples", nullptr, buffer, nullptr),
              reg::kInvalidParameter);
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, MissingValueIsNotFoundAndLeavesOutputsAlone) {
    ASSERT_EQ(registry.seedKey("Driver\\OpenGL"), reg::kSuccess);
    RegistryKey key = openOrFail("Driver\\OpenGL", reg::kKeyRead);
    uint32_t type = 99;
    uint32_t value = 0x5555;
    uint32_t size = sizeof value;
    EXPECT_EQ(registry.queryValue(key, "OGLLODBias", &type, &value, &size), reg::kFileNotFound);
    EXPECT_EQ(type, 99u);
    EXPECT_EQ(value, 0x5555u);
    EXPECT_EQ(size, sizeof value);
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, NullAndEmptyNamesAreTheDefaultValue) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    ASSERT_EQ(registry.setValue(key, nullptr, reg::kTypeSz, "x", 2), reg::kSuccess);
    char text[4] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(registry.queryValue(key, "", nullptr, text, &size), reg::kSuccess);
    EXPECT_STREQ(text, "x");
    registry.closeKey(key);
}

TEST_F(RegistryPortTest, HandleRightsDecideBetweenQueryAndSet) {
    ASSERT_EQ(registry.seedValue("Driver", "Value", reg::kTypeDword, dwordBytes(1)), reg::kSuccess);
    struct Case {
        uint32_t access;
        int32_t query;
        int32_t set;
    };
    const Case cases[] = {
        {reg::kKeyRead, reg::kSuccess, reg::kAccessDenied},
        {reg::kKeyWrite, reg::kAccessDenied, reg::kSuccess},
        {reg::kKeyRead | reg::kKeyWrite, reg::kSuccess, reg::kSuccess},
        {kGenericRead, reg::kSuccess, reg::kAccessDenied},
        {kKeyAllAccess, reg::kSuccess, reg::kSuccess},
        {0, reg::kAccessDenied, reg::kAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        RegistryKey key = openOrFail("Driver", c.access);
        uint32_t value = 0;
        uint32_t size = sizeof value;
        EXPECT_EQ(registry.queryValue(key, "Value", nullptr, &value, &size), c.query);
        const uint32_t two = 2;
        EXPECT_EQ(registry.setValue(key, "Value", reg::kTypeDword, &two, 4), c.set);
        registry.closeKey(key);
    }
}

TEST_F(RegistryPortTest, UnknownAndClosedHandlesAreRefused) {
    ASSERT_EQ(registry.seedKey("Driver"), reg::kSuccess);
    RegistryKey closed = openOrFail("Driver", reg::kKeyRead);
    ASSERT_EQ(registry.closeKey(closed), reg::kSuccess);

    SqliteRegistry other(dir.path() / "other.db");
    ASSERT_TRUE(other.ok()) << other.error();
    RegistryKey foreign = nullptr;
    ASSERT_EQ(other.openKey("", reg::kKeyRead, &foreign), reg::kSuccess);

    int local = 0;
    for (RegistryKey bad : {RegistryKey{nullptr}, RegistryKey{&local}, closed, foreign}) {
        uint32_t size = 0;
        EXPECT_EQ(registry.queryValue(bad, "x", nullptr, nullptr, &size), reg::kInvalidHandle);
        EXPECT_EQ(registry.setValue(bad, "x", reg::kTypeSz, "", 1), reg::kInvalidHandle);
        EXPECT_EQ(registry.closeKey(bad), reg::kInvalidHandle);
    }
    EXPECT_EQ(other.closeKey(foreign), reg::kSuccess);
}

TEST_F(RegistryPortTest, HandleOfADeletedKeyReportsKeyDeleted) {
    ASSERT_EQ(registry.seedValue("Driver\\Corvalt", "FogPerPixel", reg::kTypeDword, dwordBytes(1)),
              reg::kSuccess);
    RegistryKey key = openOrFail("Driver\\Corvalt", reg::kKeyRead | reg::kKeyWrite);
    ASSERT_EQ(registry.deleteKey("Driver"), reg::kSuccess);
    // New keys made afterwards must not take over the deleted key's identity.
    ASSERT_EQ(registry.seedKey("Other\\Sub"), reg::kSuccess);

    uint32_t size = 0;
    EXPECT_EQ(registry.queryValue(key, "FogPerPixel", nullptr, nullptr, &size),
              regstatus::kKeyDeleted);
    const uint32_t one = 1;
    EXPECT_EQ(registry.setValue(key, "FogPerPixel", reg::kTypeDword, &one, 4),
              regstatus::kKeyDeleted);
    EXPECT_EQ(registry.closeKey(key), reg::kSuccess);
    KeyListing other;
    ASSERT_EQ(registry.listKey("Other\\Sub", other), reg::kSuccess);
    EXPECT_TRUE(other.values.empty());
    RegistryKey reopened = nullptr;
    EXPECT_EQ(registry.openKey("Driver\\Corvalt", reg::kKeyRead, &reopened), reg::kFileNotFound);
}

TEST_F(RegistryPortTest, NullOutputHandleIsInvalidParameter) {
    EXPECT_EQ(registry.openKey("", reg::kKeyRead, nullptr), reg::kInvalidParameter);
    EXPECT_EQ(registry.createKey("New", reg::kKeyRead, nullptr), reg::kInvalidParameter);
    RegistryKey key = nullptr;
    EXPECT_EQ(registry.openKey("New", reg::kKeyRead, &key), reg::kFileNotFound);
}

TEST_F(RegistryPortTest, SetWithoutDataIsRefusedUnlessEmpty) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    EXPECT_EQ(registry.setValue(key, "Bad", reg::kTypeBinary, nullptr, 4), reg::kInvalidParameter);
    EXPECT_EQ(registry.setValue(key, "Empty", reg::kTypeBinary, nullptr, 0), reg::kSuccess);
    uint32_t size = 99;
    EXPECT_EQ(registry.queryValue(key, "Empty", nullptr, nullptr, &size), reg::kSuccess);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(registry.queryValue(key, "Bad", nullptr, nullptr, &size), reg::kFileNotFound);
    registry.closeKey(key);
}

} // namespace
} // namespace kt::sim::testing
