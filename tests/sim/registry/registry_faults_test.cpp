// Injected faults, the trace of changes, and a database file that cannot be used.
#include "registry_test_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace kt::sim::testing {
namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;

using reg::kGenericWrite, reg::kMaximumAllowed;

// Starts each test with Driver\Value stored as the DWORD 1 and a fault source that hands the
// registry a copy of the faults member. A test switches a fault on or off by assigning to that
// member between calls, with nothing to reinstall.
class RegistryFaultTest : public RegistryTest {
protected:
    RegistryFaults faults;
    // Counts how often the registry asks for faults, so a test can prove that a call did not ask
    // at all.
    int faultQueries = 0;

    void SetUp() override {
        RegistryTest::SetUp();
        // The source goes in before the seed below, so the count also covers that seed.
        registry.setFaultSource([this] {
            ++faultQueries;
            return faults;
        });
        ASSERT_EQ(registry.seedValue("Driver", "Value", reg::kTypeDword, dwordBytes(1)),
                  reg::kSuccess);
    }

    // Reads through getValue and not through a handle, so it gives the stored number even while a
    // fault is set. The copy is capped at the value's own size: a value shorter than 4 bytes
    // leaves the remaining bytes of number at 0 and is not read past its end.
    uint32_t storedValue() {
        RegistryValue value;
        EXPECT_EQ(registry.getValue("Driver", "Value", value), reg::kSuccess);
        uint32_t number = 0;
        std::memcpy(&number, value.data.data(), std::min<size_t>(4, value.data.size()));
        return number;
    }
};

TEST_F(RegistryFaultTest, UnreachableRegistryRefusesOpenCreateAndSet) {
    // Opened before the fault with both rights, so the refusal of setValue below comes from the
    // fault and not from a missing right.
    RegistryKey earlier = openOrFail("Driver", reg::kKeyRead | reg::kKeyWrite);
    faults.unreachable = true;

    // The variable's own address serves as a non-null start value, so finding null afterwards
    // proves that the failed open cleared it.
    RegistryKey key = &key;
    EXPECT_EQ(registry.openKey("Driver", reg::kKeyRead, &key), reg::kFileNotFound);
    EXPECT_EQ(key, nullptr);
    // The same fault gives two answers: an open reports the key as not found, while a create or a
    // set reports access denied.
    EXPECT_EQ(registry.createKey("Driver\\New", reg::kKeyRead, &key), reg::kAccessDenied);
    EXPECT_EQ(key, nullptr);
    const uint32_t two = 2;
    EXPECT_EQ(registry.setValue(earlier, "Value", reg::kTypeDword, &two, 4), reg::kAccessDenied);
    uint32_t size = 0;
    EXPECT_EQ(registry.queryValue(earlier, "Value", nullptr, nullptr, &size), reg::kSuccess)
        << "a key opened before still reads";
    // The refused write of 2 must leave the seeded 1 in place.
    EXPECT_EQ(storedValue(), 1u);

    faults.unreachable = false; // asked for again on the next call
    // Opening works again at once, so the fault is not remembered from the earlier calls.
    registry.closeKey(openOrFail("Driver", reg::kKeyRead));
    registry.closeKey(earlier);
}

TEST_F(RegistryFaultTest, ReadOnlyRegistryGrantsOnlyReading) {
    // Holds a write right granted before the fault; the set near the end shows that such a handle
    // is refused as well.
    RegistryKey earlier = openOrFail("Driver", reg::kKeyWrite);
    faults.readOnly = true;

    struct Case {
        uint32_t access;
        int32_t status;
    };
    // A mask that names a write right is refused whole, even when it also asks for reading.
    // kMaximumAllowed alone succeeds, but adding kKeyWrite to it turns the answer into access
    // denied.
    for (const Case c :
         {Case{reg::kKeyRead, reg::kSuccess}, Case{reg::kKeyWrite, reg::kAccessDenied},
          Case{reg::kKeyRead | reg::kKeyWrite, reg::kAccessDenied},
          Case{kGenericWrite, reg::kAccessDenied}, Case{kMaximumAllowed, reg::kSuccess},
          Case{kMaximumAllowed | reg::kKeyWrite, reg::kAccessDenied}}) {
        SCOPED_TRACE(c.access);
        RegistryKey key = nullptr;
        EXPECT_EQ(registry.openKey("Driver", c.access, &key), c.status);
        // Runs for the two granted masks, kKeyRead and kMaximumAllowed: both handles read the 1,
        // and neither can write.
        if (key) {
            uint32_t value = 0;
            uint32_t size = sizeof value;
            EXPECT_EQ(registry.queryValue(key, "Value", nullptr, &value, &size), reg::kSuccess);
            EXPECT_EQ(value, 1u);
            const uint32_t two = 2;
            EXPECT_EQ(registry.setValue(key, "Value", reg::kTypeDword, &two, 4),
                      reg::kAccessDenied);
            registry.closeKey(key);
        }
    }
    RegistryKey created = nullptr;
    // A create is refused for a key that exists too, even with read access, where openKey
    // succeeds.
    EXPECT_EQ(registry.createKey("Driver", reg::kKeyRead, &created), reg::kAccessDenied);
    EXPECT_EQ(registry.createKey("Driver\\Corvalt", reg::kKeyRead, &created), reg::kAccessDenied);
    const uint32_t two = 2;
    EXPECT_EQ(registry.setValue(earlier, "Value", reg::kTypeDword, &two, 4), reg::kAccessDenied);

    // Cleared before the last checks, so that they show what is stored and not what the fault
    // answers.
    faults.readOnly = false;
    EXPECT_EQ(storedValue(), 1u);
    RegistryKey missing = nullptr;
    // Not found here means that the refused create left no key behind.
    EXPECT_EQ(registry.openKey("Driver\\Corvalt", reg::kKeyRead, &missing), reg::kFileNotFound);
    registry.closeKey(earlier);
}

// seedValue and getValue are the test's own way into the store, so they must work with both faults
// set at once.
TEST_F(RegistryFaultTest, AdminCallsBypassFaults) {
    faults = {};
    faults.unreachable = true;
    faults.readOnly = true;
    EXPECT_EQ(registry.seedValue("Driver", "Value", reg::kTypeDword, dwordBytes(3)), reg::kSuccess);
    EXPECT_EQ(storedValue(), 3u);
    // Zero shows that the admin calls do not even ask for faults, the seed in SetUp included.
    EXPECT_EQ(faultQueries, 0);
}

// Records each traced change in order, so a test can compare the whole list and notice missing,
// extra or reordered events.
class RegistryTraceTest : public RegistryTest {
protected:
    // Holds its own copies of the event's path, name and bytes, so it stays valid after the sink
    // has returned. The defaulted comparison covers all five fields.
    struct Recorded {
        TraceEvent::Kind kind;
        std::string keyPath;
        std::string valueName;
        uint32_t type;
        std::vector<uint8_t> data;
        bool operator==(const Recorded&) const = default;
    };
    std::vector<Recorded> events;

    void SetUp() override {
        RegistryTest::SetUp();
        registry.setTraceSink([this](const TraceEvent& e) {
            events.push_back({e.kind, std::string(e.keyPath), std::string(e.valueName), e.type,
                              std::vector<uint8_t>(e.data.begin(), e.data.end())});
        });
    }
};

TEST_F(RegistryTraceTest, CreatingKeysTracesEachNewKeyFromTheTopDown) {
    // Seeding is an admin change and adds no event, so the list expected below starts with
    // Corvalt.
    ASSERT_EQ(registry.seedKey("Driver"), reg::kSuccess);
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("DRIVER\\Corvalt\\PerChipState0", reg::kKeyRead, &key),
              reg::kSuccess);
    registry.closeKey(key);
    // Both components exist by now, so this create only opens the key and adds no event.
    ASSERT_EQ(registry.createKey("driver\\corvalt", reg::kKeyRead, &key), reg::kSuccess);
    registry.closeKey(key);

    const auto create = TraceEvent::Kind::CreateKey;
    // Two keys were new, so there are two events, parent first. The path shows the stored spelling
    // Driver although the caller wrote DRIVER, and the fields for a value's name, type and data
    // stay empty or 0.
    EXPECT_EQ(events,
              (std::vector<Recorded>{{create, "Driver\\Corvalt", "", 0, {}},
                                     {create, "Driver\\Corvalt\\PerChipState0", "", 0, {}}}));
}

TEST_F(RegistryTraceTest, SetValueTracesStoredNamesTypeAndBytes) {
    // Fixes the spelling of the key and the value; the calls below use lower case, and the event
    // must still show this one.
    ASSERT_EQ(registry.seedValue("Driver\\OpenGL", "OGLLODBias", reg::kTypeDword, dwordBytes(0)),
              reg::kSuccess);
    RegistryKey key = openOrFail("driver\\opengl", reg::kKeyWrite);
    const uint32_t bias = 0x3F000000;
    ASSERT_EQ(registry.setValue(key, "ogllodbias", reg::kTypeDword, &bias, 4), reg::kSuccess);
    registry.closeKey(key);

    EXPECT_EQ(events,
              (std::vector<Recorded>{{TraceEvent::Kind::SetValue, "Driver\\OpenGL", "OGLLODBias",
                                      reg::kTypeDword, dwordBytes(0x3F000000)}}));
}

TEST_F(RegistryTraceTest, RefusedWritesAndAdminChangesAreNotTraced) {
    ASSERT_EQ(registry.seedKey("Driver"), reg::kSuccess);
    RegistryKey readOnly = openOrFail("Driver", reg::kKeyRead);
    const uint32_t one = 1;
    EXPECT_EQ(registry.setValue(readOnly, "Value", reg::kTypeDword, &one, 4), reg::kAccessDenied);
    EXPECT_EQ(registry.setValue(nullptr, "Value", reg::kTypeDword, &one, 4), reg::kInvalidHandle);
    RegistryKey bad = nullptr;
    // A path with a leading backslash is refused before any key is made, so there is nothing to
    // trace.
    EXPECT_EQ(registry.createKey("\\Bad", reg::kKeyRead, &bad), regstatus::kBadPathname);
    registry.closeKey(readOnly);
    // Covers the seed at the start as well as the three refused calls.
    EXPECT_TRUE(events.empty());
}

TEST_F(RegistryTraceTest, AThrowingSinkDoesNotFailTheCommittedWrite) {
    // Replaces the recording sink from SetUp. Both the create and the set below run into the
    // exception, and both must still report success.
    registry.setTraceSink([](const TraceEvent&) { throw std::runtime_error("observer failed"); });
    RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("Driver", reg::kKeyWrite, &key), reg::kSuccess);
    const uint32_t one = 1;
    EXPECT_EQ(registry.setValue(key, "Value", reg::kTypeDword, &one, 4), reg::kSuccess);
    registry.closeKey(key);
    // Reads the value back, since the success status alone would not show that the write was kept.
    RegistryValue value;
    EXPECT_EQ(registry.getValue("Driver", "Value", value), reg::kSuccess);
}

// Each case prepares a file in a fresh directory and names the path to open.
struct UnusableCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    std::filesystem::path (*prepare)(const std::filesystem::path& dir);
    // Text that the error message must contain in addition to the path of the file.
    const char* reason;
};

const UnusableCase kUnusableCases[] = {
    {"garbage file",
     [](const std::filesystem::path& dir) {
         const auto file = dir / "registry.db";
         // Fills the file with 4096 letters, so SQLite finds content without its header. The
         // stream is a temporary that closes at the end of this statement, so the bytes are on
         // file before the registry opens it.
         std::ofstream(file) << std::string(4096, 'x');
         return file;
     },
     "not a database"},
    {"directory", [](const std::filesystem::path& dir) { return dir; }, ""},
    {"missing directory",
     [](const std::filesystem::path& dir) { return dir / "absent" / "registry.db"; }, ""},
    {"newer schema",
     [](const std::filesystem::path& dir) {
         const auto file = dir / "registry.db";
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         // Makes a valid database whose only oddity is its version number, so the refusal must
         // come from the registry's own schema check and not from SQLite.
         sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         return file;
     },
     "schema version 99"},
};

TEST(RegistryUnusableTest, EveryCallFailsWithAStatusAndOneMessageSaysWhy) {
    for (const UnusableCase& c : kUnusableCases) {
        SCOPED_TRACE(c.name);
        // Declared before the registry, so the registry is destroyed first and its directory
        // afterwards. Each case gets a new one.
        TempDir dir;
        const std::filesystem::path file = c.prepare(dir.path());
        // Construction does not throw on an unusable file; the failure shows in ok() and error().
        SqliteRegistry registry(file);

        EXPECT_FALSE(registry.ok());
        EXPECT_NE(registry.error().find(file.string()), std::string::npos) << registry.error();
        EXPECT_NE(registry.error().find(c.reason), std::string::npos) << registry.error();

        const auto failed = regstatus::kRegistryIoFailed;
        RegistryKey key = &key;
        EXPECT_EQ(registry.openKey("", reg::kKeyRead, &key), failed);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(registry.createKey("Driver", reg::kKeyWrite, &key), failed);
        int fake = 0;
        uint32_t size = 0;
        // The address of a local was never issued as a handle, yet the answer is the I/O failure
        // and not kInvalidHandle: an unusable registry says so before it looks at the handle.
        EXPECT_EQ(registry.queryValue(&fake, "Value", nullptr, nullptr, &size), failed);
        EXPECT_EQ(registry.setValue(&fake, "Value", reg::kTypeSz, "", 1), failed);
        EXPECT_EQ(registry.closeKey(&fake), failed);
        KeyListing listing;
        EXPECT_EQ(registry.listKey("", listing), failed);
        EXPECT_EQ(registry.seedValue("Driver", "Value", reg::kTypeSz, bytesOf("x")), failed);
    }
}

} // namespace
} // namespace kt::sim::testing
