// The registry file shared between objects and processes: persistence,
// concurrent writers, and a writer killed in the middle of its writes.
#include "child_process.h"
#include "registry_test_support.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>

namespace kt::sim::testing {
namespace {

namespace reg = kt::platform::reg;
using kt::platform::RegistryKey;

using kt::test::ChildExit;
using kt::test::ChildProcess;
using kt::test::startChild;

// A child process of these tests only ever uses registry objects it makes
// itself: a database connection must not cross fork().

// Sets one value with the port as the library does: create, set, close.
int32_t writeValue(SqliteRegistry& registry, const std::string& path, const std::string& name,
                   const std::vector<uint8_t>& bytes, uint32_t type = reg::kTypeBinary) {
    RegistryKey key = nullptr;
    int32_t status = registry.createKey(path.c_str(), reg::kKeyWrite, &key);
    if (status != reg::kSuccess)
        return status;
    status = registry.setValue(key, name.c_str(), type, bytes.data(),
                               static_cast<uint32_t>(bytes.size()));
    registry.closeKey(key);
    return status;
}

class RegistryProcessTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path dbFile = dir.path() / "registry.db";

    // The machine's registry exists before its processes start.
    void SetUp() override {
        SqliteRegistry registry(dbFile);
        ASSERT_TRUE(registry.ok()) << registry.error();
    }

    std::string integrityCheck() const {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "PRAGMA integrity_check",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                    return 0;
                },
                &result, nullptr);
        }
        sqlite3_close(db);
        return result;
    }
};

TEST_F(RegistryProcessTest, ValuesPersistAcrossRegistryObjects) {
    {
        SqliteRegistry writer(dbFile);
        ASSERT_EQ(
            writeValue(writer, "Driver\\Corvalt", "StereoAbsolute", dwordBytes(1), reg::kTypeDword),
            reg::kSuccess);
    }
    SqliteRegistry reader(dbFile);
    RegistryValue value;
    ASSERT_EQ(reader.getValue("driver\\corvalt", "stereoabsolute", value), reg::kSuccess);
    EXPECT_EQ(value.type, reg::kTypeDword);
    EXPECT_EQ(value.data, dwordBytes(1));
}

TEST_F(RegistryProcessTest, ValueWrittenByAChildProcessIsSeenByTheParent) {
    const ChildExit end = kt::test::runInChild([&] {
        SqliteRegistry registry(dbFile);
        return writeValue(registry, "Driver", "DriverVersion", bytesOf({"6.14.10.6543", 13}),
                          reg::kTypeSz) == reg::kSuccess
                   ? 0
                   : 1;
    });
    ASSERT_EQ(end, ChildExit::exitedWith(0));

    SqliteRegistry registry(dbFile);
    RegistryValue value;
    ASSERT_EQ(registry.getValue("Driver", "DriverVersion", value), reg::kSuccess);
    EXPECT_EQ(value.data, bytesOf({"6.14.10.6543", 13}));
}

// A library call (open, queries, close) reads one snapshot; the next call
// sees every change made before it, however quick.
uint32_t dwordThrough(SqliteRegistry& registry, RegistryKey key) {
    uint32_t value = 0;
    uint32_t size = sizeof value;
    EXPECT_EQ(registry.queryValue(key, "Count", nullptr, &value, &size), reg::kSuccess);
    return value;
}

TEST_F(RegistryProcessTest, ClosingTheLastKeyEndsTheSnapshot) {
    SqliteRegistry library(dbFile);
    SqliteRegistry other(dbFile); // another connection, as another process has
    ASSERT_EQ(other.seedValue("Driver", "Count", reg::kTypeDword, dwordBytes(1)), reg::kSuccess);
    for (uint32_t round = 2; round < 6; ++round) {
        RegistryKey key = nullptr;
        ASSERT_EQ(library.openKey("Driver", reg::kKeyRead, &key), reg::kSuccess);
        EXPECT_EQ(dwordThrough(library, key), round - 1);
        library.closeKey(key);
        ASSERT_EQ(other.seedValue("Driver", "Count", reg::kTypeDword, dwordBytes(round)),
                  reg::kSuccess);
    }
}

// A key left open must not hide other processes' changes for long.
TEST_F(RegistryProcessTest, AKeyLeftOpenSeesChangesSoon) {
    SqliteRegistry library(dbFile);
    SqliteRegistry other(dbFile);
    ASSERT_EQ(other.seedValue("Driver", "Count", reg::kTypeDword, dwordBytes(1)), reg::kSuccess);
    RegistryKey key = nullptr;
    ASSERT_EQ(library.openKey("Driver", reg::kKeyRead, &key), reg::kSuccess);
    EXPECT_EQ(dwordThrough(library, key), 1u);
    ASSERT_EQ(other.seedValue("Driver", "Count", reg::kTypeDword, dwordBytes(2)), reg::kSuccess);
    usleep(50'000);
    EXPECT_EQ(dwordThrough(library, key), 2u);
    // Its own writes are seen at once.
    ASSERT_EQ(writeValue(library, "Driver", "Count", dwordBytes(3), reg::kTypeDword),
              reg::kSuccess);
    EXPECT_EQ(dwordThrough(library, key), 3u);
    library.closeKey(key);
}

TEST_F(RegistryProcessTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 250;
    kt::test::Pipe gate;
    // Each writer makes its own keys and also writes into one key they share.
    auto writer = [&](int id) {
        return [&, id] {
            gate.closeWrite();
            char go;
            if (read(gate.read, &go, 1) != 0) // returns 0 once the parent opens the gate
                return 2;
            SqliteRegistry registry(dbFile);
            for (int n = 0; n < kWrites; ++n) {
                const std::string name = "W" + std::to_string(id) + "N" + std::to_string(n);
                if (writeValue(registry,
                               "Writer" + std::to_string(id) + "\\Chip" + std::to_string(n % 4),
                               name, dwordBytes(static_cast<uint32_t>(n))) != reg::kSuccess ||
                    writeValue(registry, "Shared", name, dwordBytes(static_cast<uint32_t>(n))) !=
                        reg::kSuccess)
                    return 1;
            }
            return 0;
        };
    };
    ChildProcess first = startChild(writer(1));
    ChildProcess second = startChild(writer(2));
    gate.closeRead();
    gate.closeWrite(); // both start now
    EXPECT_EQ(first.wait(), ChildExit::exitedWith(0));
    EXPECT_EQ(second.wait(), ChildExit::exitedWith(0));

    SqliteRegistry registry(dbFile);
    KeyListing shared;
    ASSERT_EQ(registry.listKey("Shared", shared), reg::kSuccess);
    EXPECT_EQ(shared.values.size(), 2u * kWrites);
    for (int id : {1, 2}) {
        size_t values = 0;
        for (int chip = 0; chip < 4; ++chip) {
            KeyListing listing;
            ASSERT_EQ(registry.listKey(
                          "Writer" + std::to_string(id) + "\\Chip" + std::to_string(chip), listing),
                      reg::kSuccess);
            values += listing.values.size();
        }
        EXPECT_EQ(values, size_t{kWrites}) << "writer " << id;
    }
    EXPECT_EQ(integrityCheck(), "ok");
}

// The child writes blocks whose bytes all equal a round number, then the
// round number itself, and reports each round on a pipe once it is set. It
// is killed at some point in that stream, several times over.
TEST_F(RegistryProcessTest, WriterKilledInTheMiddleLeavesACommittedConsistentState) {
    constexpr int kKills = 3;
    constexpr int kRoundsBeforeKill = 150;
    constexpr size_t kBlockSize = 8192; // spans several database pages
    uint32_t lastReported = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        kt::test::Pipe reports;
        const uint32_t start = lastReported + 1;
        ChildProcess child = startChild([&] {
            reports.closeRead();
            SqliteRegistry registry(dbFile);
            for (uint32_t round = start;; ++round) {
                const std::vector<uint8_t> block(kBlockSize, static_cast<uint8_t>(round));
                if (writeValue(registry, "Stream", "Block" + std::to_string(round % 8), block) !=
                        reg::kSuccess ||
                    writeValue(registry, "Stream", "Round", dwordBytes(round), reg::kTypeDword) !=
                        reg::kSuccess)
                    return 1;
                if (write(reports.write, &round, sizeof round) != sizeof round)
                    return 1;
            }
        });
        reports.closeWrite();
        uint32_t round = 0;
        int seen = 0;
        while (seen < kRoundsBeforeKill && read(reports.read, &round, sizeof round) == sizeof round)
            ++seen;
        ASSERT_EQ(seen, kRoundsBeforeKill) << "the writer stopped early";
        EXPECT_EQ(child.stop(SIGKILL), ChildExit::killedBy(SIGKILL));
        while (read(reports.read, &round, sizeof round) == sizeof round)
            ; // rounds reported before the kill landed
        reports.closeRead();
        lastReported = round;

        SCOPED_TRACE("after kill " + std::to_string(kill + 1));
        EXPECT_EQ(integrityCheck(), "ok");
        SqliteRegistry registry(dbFile);
        ASSERT_TRUE(registry.ok()) << registry.error();
        RegistryValue stored;
        ASSERT_EQ(registry.getValue("Stream", "Round", stored), reg::kSuccess);
        uint32_t committed = 0;
        std::memcpy(&committed, stored.data.data(), sizeof committed);
        // Every reported round is committed; at most one more finished unreported.
        EXPECT_GE(committed, lastReported);
        EXPECT_LE(committed, lastReported + 1);
        KeyListing stream;
        ASSERT_EQ(registry.listKey("Stream", stream), reg::kSuccess);
        for (const RegistryValue& block : stream.values) {
            if (block.name == "Round")
                continue;
            ASSERT_EQ(block.data.size(), kBlockSize) << block.name;
            EXPECT_EQ(std::count(block.data.begin(), block.data.end(), block.data[0]),
                      static_cast<long>(kBlockSize))
                << block.name << " is half-written";
        }
        lastReported = committed;
    }
}

} // namespace
} // namespace kt::sim::testing
