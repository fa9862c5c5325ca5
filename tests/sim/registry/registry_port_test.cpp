// The registry port's Win32 semantics: keys, names, value types, buffer
// sizes, access rights and handles.
#include "registry_test_support.h"

#include <array>
#include <cstring>

namespace kt::sim::testing {
namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;

using kt::platform::reg::kGenericRead, kt::platform::reg::kKeyAllAccess,
    kt::platform::reg::kMaximumAllowed;
// The Win32 codes REG_EXPAND_SZ and, below, REG_MULTI_SZ. Together with reg::kTypeSz they are the
// string types, which get special treatment of a missing NUL when set and when read.
constexpr uint32_t kTypeExpandSz = 2;
constexpr uint32_t kTypeMultiSz = 7;

using RegistryPortTest = RegistryTest;

TEST_F(RegistryPortTest, OpeningAMissingKeyFailsWithoutAHandle) {
    RegistryKey key = &key; // anything but null
    EXPECT_EQ(registry.openKey("Software\\Missing", reg::kKeyRead, &key), reg::kFileNotFound);
    EXPECT_EQ(key, nullptr);
}

// One create call makes the whole chain, so a caller need not create the parents one by one.
TEST_F(RegistryPortTest, CreateKeyMakesEveryMissingParent) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver\\Corvalt\\PerChipState3", reg::kKeyWrite, &key),
              reg::kSuccess);
    EXPECT_EQ(registry.closeKey(key), reg::kSuccess);

    // Opens each level by itself; openOrFail and the close must both succeed for it.
    for (const char* path : {"Driver", "Driver\\Corvalt", "Driver\\Corvalt\\PerChipState3"})
        EXPECT_EQ(registry.closeKey(openOrFail(path, reg::kKeyRead)), reg::kSuccess) << path;
    KeyListing listing;
    ASSERT_EQ(registry.listKey("Driver\\Corvalt", listing), reg::kSuccess);
    // Comparing the whole list also rules out a stray second subkey.
    EXPECT_EQ(listing.subkeys, std::vector<std::string>{"PerChipState3"});
}

TEST_F(RegistryPortTest, CreateKeyOpensAnExistingKeyAndKeepsItsValues) {
    ASSERT_EQ(registry.seedValue("Driver", "Speed", reg::kTypeDword, dwordBytes(7)), reg::kSuccess);
    RegistryKey key = nullptr;
    // Read access is enough to create or open here; the rights asked for govern what the handle
    // can do later.
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead, &key), reg::kSuccess);
    uint32_t value = 0;
    uint32_t size = sizeof value;
    EXPECT_EQ(registry.queryValue(key, "Speed", nullptr, &value, &size), reg::kSuccess);
    EXPECT_EQ(value, 7u);
    registry.closeKey(key);
}

// Lookups ignore case, while listings show the spelling used when the key was first made. Later
// calls with other spellings must neither rename a key nor add a second one.
TEST_F(RegistryPortTest, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(registry.seedKey("System\\CurrentControlSet\\Video"), reg::kSuccess);
    registry.closeKey(openOrFail("SYSTEM\\currentcontrolset\\vIDEO", reg::kKeyRead));

    RegistryKey key = nullptr;
    // Three of the four components exist under another spelling, so only Device0 may be new.
    ASSERT_EQ(registry.createKey("system\\CURRENTCONTROLSET\\video\\Device0", reg::kKeyWrite, &key),
              reg::kSuccess);
    registry.closeKey(key);

    KeyListing root;
    ASSERT_EQ(registry.listKey("", root), reg::kSuccess);
    // A single entry shows that neither SYSTEM nor system became a key of its own.
    EXPECT_EQ(root.subkeys, std::vector<std::string>{"System"});
    KeyListing video;
    ASSERT_EQ(registry.listKey("sYsTeM\\CurrentControlSet\\Video", video), reg::kSuccess);
    EXPECT_EQ(video.subkeys, std::vector<std::string>{"Device0"});
}

TEST_F(RegistryPortTest, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    // The count of 5 is the four characters of 6.14 and the NUL; the shorter 7.1 below counts 4 in
    // the same way.
    ASSERT_EQ(registry.setValue(key, "DriverVersion", reg::kTypeSz, "6.14", 5), reg::kSuccess);
    // Differs from the first name only in case, so it replaces the data and keeps the name
    // DriverVersion.
    ASSERT_EQ(registry.setValue(key, "DRIVERVERSION", reg::kTypeSz, "7.1", 4), reg::kSuccess);

    char text[16] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(registry.queryValue(key, "driverversion", nullptr, text, &size), reg::kSuccess);
    EXPECT_STREQ(text, "7.1");
    registry.closeKey(key);

    KeyListing listing;
    ASSERT_EQ(registry.listKey("Driver", listing), reg::kSuccess);
    // Must stop the test when it fails, because the next line reads element 0.
    ASSERT_EQ(listing.values.size(), 1u);
    EXPECT_EQ(listing.values[0].name, "DriverVersion");
}

TEST_F(RegistryPortTest, PathFormsFollowWindowsRules) {
    ASSERT_EQ(registry.seedKey("Board\\Sub"), reg::kSuccess);
    struct Case {
        const char* path;
        int32_t status;
    };
    // Repeated and trailing backslashes do no harm, but a leading one makes the path bad, even
    // when nothing follows it.
    const Case cases[] = {
        {nullptr, reg::kSuccess},        // the root itself
        {"", reg::kSuccess},             // likewise
        {"Board\\Sub\\", reg::kSuccess}, // empty components are skipped
        {"Board\\\\Sub", reg::kSuccess},
        {"Board\\Sub\\\\", reg::kSuccess},
        {"Board\\\\\\Sub\\\\\\", reg::kSuccess},
        {"\\Board", regstatus::kBadPathname},
        {"\\", regstatus::kBadPathname},
        {"\\\\Board", regstatus::kBadPathname},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // openKey and createKey have the same signature, so one member pointer runs each path
        // through both. The good paths name keys that exist, so createKey adds nothing.
        for (auto call : {&SqliteRegistry::openKey, &SqliteRegistry::createKey}) {
            RegistryKey key = nullptr;
            EXPECT_EQ((registry.*call)(c.path, reg::kKeyRead, &key), c.status);
            // A handle must come back exactly when the call succeeds.
            EXPECT_EQ(key != nullptr, c.status == reg::kSuccess);
            // Also runs with a null key after a refused path; closeKey just answers with a status,
            // which is ignored here.
            registry.closeKey(key);
        }
    }
    KeyListing board;
    ASSERT_EQ(registry.listKey("Board", board), reg::kSuccess);
    EXPECT_EQ(board.subkeys, std::vector<std::string>{"Sub"}) << "a path made a second key";
}

// The limit counts the characters of one component and not of the whole path: Board, a backslash
// and 255 more make 261 characters and are accepted.
TEST_F(RegistryPortTest, KeyNamesLongerThan255CharactersAreRefused) {
    const std::string longest(255, 'k');
    const std::string tooLong(256, 'l');
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey(("Board\\" + longest).c_str(), reg::kKeyWrite, &key),
              reg::kSuccess);
    registry.closeKey(key);
    registry.closeKey(openOrFail(("board\\" + longest).c_str(), reg::kKeyRead));
    // Puts the 256-character component last under a missing parent, first, and last under an
    // existing parent. The refusal must not depend on its place or on whether the parent exists.
    for (const std::string& path : {"New\\" + tooLong, tooLong + "\\Sub", "Board\\" + tooLong}) {
        SCOPED_TRACE(path.substr(0, 8));
        for (auto call : {&SqliteRegistry::openKey, &SqliteRegistry::createKey}) {
            EXPECT_EQ((registry.*call)(path.c_str(), reg::kKeyRead, &key), reg::kInvalidParameter);
            // On the first pass key still holds the handle closed above, so null proves that a
            // refused call clears it.
            EXPECT_EQ(key, nullptr);
        }
    }
    // The long name must be noticed before any component is created; otherwise New would be left
    // behind without its child.
    EXPECT_EQ(registry.openKey("New", reg::kKeyRead, &key), reg::kFileNotFound)
        << "a refused create made a parent";
    // Admin calls keep to the same limit.
    EXPECT_EQ(registry.seedKey("Other\\" + tooLong), reg::kInvalidParameter);
}

TEST_F(RegistryPortTest, ValuesOfAnyTypeAreStoredVerbatim) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    // The registry does not check bytes against their type: a DWORD of 2 bytes and a type it has
    // no name for are kept as given. The string entries here already end in NUL, so the handling
    // of a missing NUL, tested further down, does not alter them.
    const Case cases[] = {
        {"SzWithNul", reg::kTypeSz, {'a', 'b', 'c', 0}},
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
        // The longest case has 5 bytes, so the 32-byte buffer has a byte to spare after each
        // value. The fill pattern there shows whether the call wrote too far.
        std::array<uint8_t, 32> buffer;
        buffer.fill(0xAA);
        uint32_t type = 0;
        uint32_t size = buffer.size();
        ASSERT_EQ(registry.queryValue(key, c.name, &type, buffer.data(), &size), reg::kSuccess);
        EXPECT_EQ(type, c.type);
        // Must hold before the comparison and the index below, which rely on size.
        ASSERT_EQ(size, c.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer.begin()));
        EXPECT_EQ(buffer[size], 0xAA) << "wrote past the value";
    }
    registry.closeKey(key);
}

// RegSetValueExA stores the NUL of a string counted without it, when the byte
// after the count is a NUL.
TEST_F(RegistryPortTest, StringCountedWithoutItsNulGetsItWhenTheNextByteIsNul) {
    // Both arrays have a byte to look at after a count of 3: a NUL in this one, the letter d in
    // the other.
    static const char terminated[] = "abc";
    static const char open[] = "abcd";
    struct Case {
        const char* name;
        uint32_t type;
        const char* data;
        uint32_t count;
        uint32_t stored;
    };
    // With a count of 3 the string abc is stored as 4 bytes for the three string types and as 3
    // for the others. A NUL that was counted is not doubled, a next byte other than NUL adds
    // nothing, and a count of 0 stays empty.
    const Case cases[] = {
        {"Sz", reg::kTypeSz, terminated, 3, 4},
        {"ExpandSz", kTypeExpandSz, terminated, 3, 4},
        {"MultiSz", kTypeMultiSz, terminated, 3, 4},
        {"SzCounted", reg::kTypeSz, terminated, 4, 4},
        {"SzNextNotNul", reg::kTypeSz, open, 3, 3},
        {"SzEmpty", reg::kTypeSz, terminated, 0, 0},
        {"Binary", reg::kTypeBinary, terminated, 3, 3},
        {"Dword", reg::kTypeDword, terminated, 3, 3},
    };
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Values", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(registry.setValue(key, c.name, c.type, c.data, c.count), reg::kSuccess);
        RegistryValue value;
        ASSERT_EQ(registry.getValue("Values", c.name, value), reg::kSuccess);
        // Takes the first stored bytes of the source array, so an expected size of 4 includes the
        // array's own NUL.
        EXPECT_EQ(value.data, bytesOf({c.data, c.stored}));
    }
    registry.closeKey(key);
}

// RegQueryValueExA ends a string that lacks its NUL when the buffer has room
// for one, and still reports the stored size.
TEST_F(RegistryPortTest, ReadingAStringWithoutNulTerminatesItWhenThereIsRoom) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string stored;
        uint32_t bufferSize;
        std::string read; // the buffer after the call, '#' where untouched
    };
    // In the first case abc goes into 5 bytes: the NUL lands at index 3, index 4 stays untouched,
    // and the size says 3. With a buffer of exactly 3 the read still succeeds, without a NUL.
    // Strings with a NUL inside are built with a length, since a plain literal would end at the
    // first one.
    const Case cases[] = {
        {"Sz", reg::kTypeSz, "abc", 5, std::string("abc\0#", 5)},
        {"SzExact", reg::kTypeSz, "abc", 3, "abc"},
        {"SzWithNul", reg::kTypeSz, std::string("ab\0", 3), 5, std::string("ab\0##", 5)},
        {"MultiSz", kTypeMultiSz, std::string("a\0b", 3), 5, std::string("a\0b\0#", 5)},
        {"ExpandSz", kTypeExpandSz, "%x%", 4, std::string("%x%\0", 4)},
        {"Binary", reg::kTypeBinary, "abc", 5, "abc##"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded and not set through a handle: the byte after a std::string's content is a NUL,
        // which setValue would store along with a string type, and nothing would be missing on
        // reading.
        ASSERT_EQ(registry.seedValue("Values", c.name, c.type, bytesOf(c.stored)), reg::kSuccess);
        RegistryKey key = openOrFail("Values", reg::kKeyRead);
        std::string buffer(c.bufferSize, '#');
        uint32_t size = c.bufferSize;
        EXPECT_EQ(registry.queryValue(key, c.name, nullptr, buffer.data(), &size), reg::kSuccess);
        // The NUL added on reading is not counted, so a caller cannot tell from the size that it
        // was written.
        EXPECT_EQ(size, c.stored.size());
        EXPECT_EQ(buffer, c.read);
        registry.closeKey(key);
    }
}

// A DWORD of 4 bytes becomes a binary value of 8, so type, size and data must all be replaced, not
// just the bytes.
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
    // The explicit length of 5 includes the NUL, which makes 5 the smallest buffer that fits.
    ASSERT_EQ(registry.seedValue("Driver", "DriverVersion", reg::kTypeSz, bytesOf({"6.14", 5})),
              reg::kSuccess);
    RegistryKey key = openOrFail("Driver", reg::kKeyRead);
    struct Case {
        uint32_t bufferSize;
        int32_t status;
    };
    // 4 and 5 lie on either side of the boundary. The buffer itself has 64 bytes in each case;
    // only the size passed in differs.
    for (const Case c : {Case{0, reg::kMoreData}, Case{4, reg::kMoreData}, Case{5, reg::kSuccess},
                         Case{64, reg::kSuccess}}) {
        SCOPED_TRACE(c.bufferSize);
        std::array<char, 64> buffer;
        buffer.fill('#');
        uint32_t type = 0;
        uint32_t size = c.bufferSize;
        EXPECT_EQ(registry.queryValue(key, "DriverVersion", &type, buffer.data(), &size), c.status);
        // The size means two things: how much is needed after kMoreData, how much was copied after
        // success. Here both are 5, and the type is filled in either way.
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
    // A size of 0 with a null buffer is a question and succeeds; the same size with a real buffer
    // would give kMoreData.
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

// Windows gives a failed query's type REG_NONE and a failed size probe 0, so
// nothing may count on the caller's own values surviving a failure.
TEST_F(RegistryPortTest, FailedQueryLeavesNoTypeAndNoProbedSize) {
    ASSERT_EQ(registry.seedValue("Driver\\OpenGL", "Bias", reg::kTypeDword, dwordBytes(3)),
              reg::kSuccess);
    RegistryKey readable = openOrFail("Driver\\OpenGL", reg::kKeyRead);
    // Opened for writing only, so a query through it fails on access rights.
    RegistryKey writable = openOrFail("Driver\\OpenGL", reg::kKeyWrite);
    RegistryKey closed = openOrFail("Driver\\OpenGL", reg::kKeyRead);
    ASSERT_EQ(registry.closeKey(closed), reg::kSuccess);
    struct Case {
        const char* what;
        RegistryKey key;
        const char* name;
        int32_t status;
    };
    // Three different reasons to fail, which must all treat the output arguments alike.
    const Case cases[] = {
        {"missing value", readable, "OGLLODBias", reg::kFileNotFound},
        {"no query right", writable, "Bias", reg::kAccessDenied},
        {"closed handle", closed, "Bias", reg::kInvalidHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Type and value start with marks that a failed call could not produce by chance: the type
        // must change to kTypeNone, the value must stay.
        uint32_t type = 99;
        uint32_t value = 0x5555;
        uint32_t size = sizeof value;
        EXPECT_EQ(registry.queryValue(c.key, c.name, &type, &value, &size), c.status);
        EXPECT_EQ(type, reg::kTypeNone);
        EXPECT_EQ(value, 0x5555u) << "the buffer was written";
        EXPECT_EQ(size, sizeof value) << "a size given with a buffer stays";
        // Set again because the first call has already overwritten the type.
        type = 99;
        size = 77;
        EXPECT_EQ(registry.queryValue(c.key, c.name, &type, nullptr, &size), c.status);
        EXPECT_EQ(type, reg::kTypeNone);
        EXPECT_EQ(size, 0u) << "a probe's size starts at 0";
    }
    // A null handle and a buffer without a size are refused before anything is touched.
    uint32_t type = 99;
    // A null handle gives the same status as the closed one above but leaves the outputs alone, so
    // status alone does not tell a caller whether they were reset.
    uint32_t size = 77;
    EXPECT_EQ(registry.queryValue(nullptr, "Bias", &type, nullptr, &size), reg::kInvalidHandle);
    uint32_t value = 0;
    EXPECT_EQ(registry.queryValue(readable, "Bias", &type, &value, nullptr),
              reg::kInvalidParameter);
    EXPECT_EQ(type, 99u);
    EXPECT_EQ(size, 77u);
    registry.closeKey(readable);
    registry.closeKey(writable);
}

TEST_F(RegistryPortTest, NullAndEmptyNamesAreTheDefaultValue) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    // The count of 2 covers the letter and its NUL.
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
    // The rights asked for at opening decide what a handle may do. A mask of 0 still opens the
    // key, but the handle can neither query nor set.
    const Case cases[] = {
        {reg::kKeyRead, reg::kSuccess, reg::kAccessDenied},
        {reg::kKeyWrite, reg::kAccessDenied, reg::kSuccess},
        {reg::kKeyRead | reg::kKeyWrite, reg::kSuccess, reg::kSuccess},
        {kGenericRead, reg::kSuccess, reg::kAccessDenied},
        {kKeyAllAccess, reg::kSuccess, reg::kSuccess},
        {kMaximumAllowed, reg::kSuccess, reg::kSuccess},
        {0, reg::kAccessDenied, reg::kAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        // Opening succeeds for each mask in the table; a missing right shows only when the handle
        // is used.
        RegistryKey key = openOrFail("Driver", c.access);
        uint32_t value = 0;
        uint32_t size = sizeof value;
        // Only the status is compared, not the value: the cases that may write leave a 2 behind
        // for those that follow.
        EXPECT_EQ(registry.queryValue(key, "Value", nullptr, &value, &size), c.query);
        const uint32_t two = 2;
        EXPECT_EQ(registry.setValue(key, "Value", reg::kTypeDword, &two, 4), c.set);
        registry.closeKey(key);
    }
}

// Windows gives a closed handle's value to the next key opened, so there a
// stale handle reaches another key; the sim never reuses one, on purpose.
TEST_F(RegistryPortTest, UnknownAndClosedHandlesAreRefused) {
    ASSERT_EQ(registry.seedKey("Driver"), reg::kSuccess);
    RegistryKey closed = openOrFail("Driver", reg::kKeyRead);
    ASSERT_EQ(registry.closeKey(closed), reg::kSuccess);

    // A second registry on its own file, whose handle is good there but unknown to the registry
    // under test.
    SqliteRegistry other(dir.path() / "other.db");
    ASSERT_TRUE(other.ok()) << other.error();
    RegistryKey foreign = nullptr;
    ASSERT_EQ(other.openKey("", reg::kKeyRead, &foreign), reg::kSuccess);

    int local = 0;
    // Four ways to be wrong: null, a pointer that was never a handle, a handle already closed, and
    // one that belongs to another registry. All three calls must give the same answer.
    for (RegistryKey bad : {RegistryKey{nullptr}, RegistryKey{&local}, closed, foreign}) {
        uint32_t size = 0;
        EXPECT_EQ(registry.queryValue(bad, "x", nullptr, nullptr, &size), reg::kInvalidHandle);
        EXPECT_EQ(registry.setValue(bad, "x", reg::kTypeSz, "", 1), reg::kInvalidHandle);
        EXPECT_EQ(registry.closeKey(bad), reg::kInvalidHandle);
    }
    // The foreign handle still works at its owner, so the refusals above did not disturb it.
    EXPECT_EQ(other.closeKey(foreign), reg::kSuccess);
}

TEST_F(RegistryPortTest, HandleOfADeletedKeyReportsKeyDeleted) {
    ASSERT_EQ(registry.seedValue("Driver\\Corvalt", "FogPerPixel", reg::kTypeDword, dwordBytes(1)),
              reg::kSuccess);
    // Has both rights, so the failures below can only come from the deletion.
    RegistryKey key = openOrFail("Driver\\Corvalt", reg::kKeyRead | reg::kKeyWrite);
    // Deletes the parent, which takes Corvalt with it; the open handle refers to the child and not
    // to the key named here.
    ASSERT_EQ(registry.deleteKey("Driver"), reg::kSuccess);
    // New keys made afterwards must not take over the deleted key's identity.
    ASSERT_EQ(registry.seedKey("Other\\Sub"), reg::kSuccess);

    uint32_t size = 0;
    EXPECT_EQ(registry.queryValue(key, "FogPerPixel", nullptr, nullptr, &size),
              regstatus::kKeyDeleted);
    const uint32_t one = 1;
    EXPECT_EQ(registry.setValue(key, "FogPerPixel", reg::kTypeDword, &one, 4),
              regstatus::kKeyDeleted);
    // The handle outlives its key and is still the caller's to close.
    EXPECT_EQ(registry.closeKey(key), reg::kSuccess);
    KeyListing other;
    ASSERT_EQ(registry.listKey("Other\\Sub", other), reg::kSuccess);
    // Had the new key taken over the old identity, the value or the refused write would show up
    // here.
    EXPECT_TRUE(other.values.empty());
    RegistryKey reopened = nullptr;
    EXPECT_EQ(registry.openKey("Driver\\Corvalt", reg::kKeyRead, &reopened), reg::kFileNotFound);
}

// The sim's own answer: Windows crashes on a null out-pointer.
TEST_F(RegistryPortTest, NullOutputHandleIsInvalidParameter) {
    EXPECT_EQ(registry.openKey("", reg::kKeyRead, nullptr), reg::kInvalidParameter);
    EXPECT_EQ(registry.createKey("New", reg::kKeyRead, nullptr), reg::kInvalidParameter);
    // Looks for New to make sure that the refused create did not make the key before it noticed
    // the null pointer.
    RegistryKey key = nullptr;
    EXPECT_EQ(registry.openKey("New", reg::kKeyRead, &key), reg::kFileNotFound);
}

// Refused with the sim's own answer: Windows crashes or answers ERROR_NOACCESS.
TEST_F(RegistryPortTest, SetWithoutDataIsRefusedUnlessEmpty) {
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    // Null data is an error only when the count promises bytes; with a count of 0 there is nothing
    // to read, and an empty value is stored.
    EXPECT_EQ(registry.setValue(key, "Bad", reg::kTypeBinary, nullptr, 4), reg::kInvalidParameter);
    EXPECT_EQ(registry.setValue(key, "Empty", reg::kTypeBinary, nullptr, 0), reg::kSuccess);
    // Starts away from 0, so the 0 read back must come from the call.
    uint32_t size = 99;
    EXPECT_EQ(registry.queryValue(key, "Empty", nullptr, nullptr, &size), reg::kSuccess);
    EXPECT_EQ(size, 0u);
    // The refused set must not leave an empty value named Bad.
    EXPECT_EQ(registry.queryValue(key, "Bad", nullptr, nullptr, &size), reg::kFileNotFound);
    registry.closeKey(key);
}

// Names compare like Windows in the ANSI code page (1252): letters beyond
// ASCII fold too, other characters only match themselves.
TEST_F(RegistryPortTest, NamesFoldCaseBeyondAscii) {
    struct Case {
        const char* stored;
        const char* asked;
        bool found;
    };
    // The multiplication and division signs lie 0x20 apart like a letter and its capital, so
    // folding the range by offset alone would wrongly join them. The capital of \xff is \x9f,
    // outside that offset. The sharp s literal is split because a hex escape would swallow the e
    // that follows.
    const Case cases[] = {
        {"Nam\xe9", "NAM\xc9", true},           // e acute
        {"\xc0\xde", "\xe0\xfe", true},         // the ends of the accented range
        {"\x9a\x9c\x9e", "\x8a\x8c\x8e", true}, // s caron, oe, z caron
        {"\xff", "\x9f", true},                 // y diaeresis
        {"Name", "Nam\xe9", false},
        {"Stra\xdf"
         "e",
         "STRASSE", false},      // sharp s has no single capital
        {"\xd7", "\xf7", false}, // multiplication and division signs
        {"\xb5", "\xb5", true},  // micro sign: only itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A parent of its own, so no other case's key answers for this one.
        const std::string parent = "Keys" + std::to_string(&c - cases);
        // The stored name is used for the key and for the value in it, so each pair is tried under
        // both lookups.
        const std::string keyPath = parent + "\\" + c.stored;
        ASSERT_EQ(registry.seedValue(keyPath, c.stored, reg::kTypeDword, dwordBytes(1)),
                  reg::kSuccess);
        RegistryKey key = nullptr;
        const std::string asked = parent + "\\" + c.asked;
        EXPECT_EQ(registry.openKey(asked.c_str(), reg::kKeyRead, &key),
                  c.found ? reg::kSuccess : reg::kFileNotFound);
        // For a pair that does not match, key is still null and the status of the close is
        // ignored.
        registry.closeKey(key);
        RegistryValue value;
        // Uses the key's stored spelling, so that only the comparison of the value name decides
        // the result.
        EXPECT_EQ(registry.getValue(keyPath, c.asked, value),
                  c.found ? reg::kSuccess : reg::kFileNotFound);
    }
}

TEST_F(RegistryPortTest, ValueNamesLongerThan16383CharactersCannotBeSet) {
    // Exactly at the limit, with one character more below. The different letters keep one name
    // from being the start of the other.
    const std::string longest(16383, 'n');
    const std::string tooLong(16384, 'o');
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyRead | reg::kKeyWrite, &key), reg::kSuccess);
    const uint32_t one = 1;
    EXPECT_EQ(registry.setValue(key, longest.c_str(), reg::kTypeDword, &one, 4), reg::kSuccess);
    EXPECT_EQ(registry.setValue(key, tooLong.c_str(), reg::kTypeDword, &one, 4),
              reg::kInvalidParameter);
    uint32_t size = 0;
    EXPECT_EQ(registry.queryValue(key, longest.c_str(), nullptr, nullptr, &size), reg::kSuccess);
    // Asking for a name that is too long is no error of its own: such a value cannot exist, so it
    // is simply not found.
    EXPECT_EQ(registry.queryValue(key, tooLong.c_str(), nullptr, nullptr, &size),
              reg::kFileNotFound);
    registry.closeKey(key);
    // The admin path refuses the long name too, so a test cannot seed a value that setValue would
    // not accept.
    EXPECT_EQ(registry.seedValue("Driver", tooLong, reg::kTypeDword, dwordBytes(1)),
              reg::kInvalidParameter);
}

} // namespace
} // namespace kt::sim::testing
