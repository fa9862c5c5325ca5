// The driver state is shared by every process of the machine: values set in
// one are read in another, concurrent writers never lose an update, and a
// process killed mid-call leaves a home that the next one uses as it is.
#include "child_process.h"
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/admin/admin.h"
#include "seam/escape_codes.h"
#include "seam/platform.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::test::ChildExit;
using kt::test::ChildProcess;
using kt::test::DriverClient;
using kt::test::runInChild;
using kt::test::SimHome;
using kt::test::startChild;
using kt::test::wordAt;

constexpr BoardSubfunction kCountedCommand = BoardSubfunction::Unused15; // counted by the driver

// Whether this process has a file of the home open: its descriptors' links.
bool holdsOpen(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(path, 0) == 0)
            return true;
    }
    return false;
}

// The registry is opened when a program first uses it: one that only talks
// to the display driver never opens registry.db or makes its journal files.
TEST(SharedState, TheRegistryIsOpenedOnFirstUse) {
    SimHome home;
    // Its makers closed the registry, which folds the journal back and removes it.
    ASSERT_FALSE(std::filesystem::exists(home.file("registry.db-wal")));
    const ChildExit end = runInChild([&] {
        DriverClient driver;
        if (wordAt(driver.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0) != 0x508)
            return 2;
        return holdsOpen(home.file("registry.db")) ? 1 : 0;
    });
    EXPECT_EQ(end, ChildExit::exitedWith(0));
    EXPECT_FALSE(std::filesystem::exists(home.file("registry.db-wal")));
}

// How many of this process's descriptors name `path`.
int descriptorsOf(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == path && !error)
            ++count;
    }
    return count;
}

// True when the driver key's "DriverVersion" can be read through the port.
bool readsDriverVersion(const SimHome& home) {
    auto& registry = *kt::platform::ports().registry;
    kt::platform::RegistryKey key = nullptr;
    const std::string path = home.machine().devices[0].driverKey;
    if (registry.openKey(path.c_str(), kt::platform::reg::kKeyRead, &key) !=
        kt::platform::reg::kSuccess)
        return false;
    uint32_t size = 0;
    const bool read = registry.queryValue(key, "DriverVersion", nullptr, nullptr, &size) ==
                      kt::platform::reg::kSuccess;
    registry.closeKey(key);
    return read;
}

// A child of fork() must not share its parent's database connection: it
// opens the registry for itself and leaves the inherited descriptor alone.
TEST(SharedState, AForkedChildOpensTheRegistryForItself) {
    SimHome home;
    ASSERT_TRUE(readsDriverVersion(home));
    const std::string database = home.file("registry.db");
    ASSERT_EQ(descriptorsOf(database), 1);
    const ChildExit end = runInChild([&] {
        if (!readsDriverVersion(home))
            return 2;
        return descriptorsOf(database) == 2 ? 0 : 1;
    });
    EXPECT_EQ(end, ChildExit::exitedWith(0));
    EXPECT_TRUE(readsDriverVersion(home)); // the parent's connection still serves it
}

TEST(SharedState, AValueSetInOneProcessIsReadInAnother) {
    SimHome home;
    const ChildExit end = runInChild([] {
        DriverClient driver;
        return driver.board(BoardSubfunction::SetGenlockMode, {2}, 0).ret != 0 ? 0 : 1;
    });
    ASSERT_EQ(end, ChildExit::exitedWith(0));
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetGenlockMode, {}, 4).out, 0), 2u);
}

TEST(SharedState, ConcurrentWritersLoseNoUpdate) {
    SimHome home;
    constexpr int kPerWriter = 2000;
    std::vector<ChildProcess> writers;
    for (int w = 0; w < 2; ++w)
        writers.push_back(startChild([] {
            DriverClient driver;
            for (int i = 0; i < kPerWriter; ++i)
                if (driver.board(kCountedCommand, {}, 0).ret == 0)
                    return 1;
            return 0;
        }));
    for (ChildProcess& writer : writers)
        EXPECT_EQ(writer.wait(), ChildExit::exitedWith(0));
    EXPECT_EQ(home.driverField("subfunction15Calls"), (std::vector<uint32_t>{2 * kPerWriter}));
}

TEST(SharedState, ATraceCollectsEveryProcess) {
    SimHome home;
    home.setTrace(true);
    ChildProcess child = startChild([] {
        DriverClient driver;
        driver.board(BoardSubfunction::GetSwapInterval, {}, 4);
        return 0;
    });
    ASSERT_EQ(child.wait(), ChildExit::exitedWith(0));
    DriverClient driver;
    driver.board(BoardSubfunction::GetSwapInterval, {}, 4);
    const auto records = home.escapes();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].pid, child.pid());
    EXPECT_EQ(records[1].pid, getpid());
}

// Kills a child that keeps writing the machine's files and driver state, at
// varying moments; after each kill the home must be whole and usable.
TEST(SharedState, AProcessKilledMidWriteLeavesAConsistentHome) {
    SimHome home;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ChildProcess child = startChild([] {
            DriverClient driver;
            for (uint32_t i = 0;; ++i) {
                driver.board(kCountedCommand, {}, 0);
                driver.board(BoardSubfunction::SetCustomModes, {}, 0,
                             kt::test::wordBytes(std::vector<uint32_t>(704, i)));
                kt::sim::admin::setFault("registry=readonly", i % 2 == 0);
                kt::sim::admin::setTrace(i % 3 == 0);
            }
            return 0;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        child.stop(SIGKILL);

        const kt::sim::Machine machine = home.machine(); // parses: never half-written
        EXPECT_EQ(machine.devices.size(), 1u);
        DriverClient driver; // the lock is usable, even if the child died holding it
        EXPECT_NE(driver.board(kCountedCommand, {}, 0).ret, 0);
        const uint32_t records =
            wordAt(driver.board(BoardSubfunction::GetCustomModeCount, {}, 4).out, 0);
        EXPECT_TRUE(records == 0 || records == 64) << records;
    }
    home.clearFaults(); // makes the machine re-open, which sweeps up dead writers' files
    kt::platform::DisplayDevice device{};
    ASSERT_TRUE(kt::platform::ports().display->enumDisplayDevice(0, device));
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
            << entry.path();
}

} // namespace
