// The home's files under trouble: a registry that was deleted or damaged is
// told and repaired, never silently replaced by an empty one; a home the
// process may only read still answers every read and refuses every change
// without writing a byte.
#include "child_process.h"
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/device/device_state_file.h"
#include "seam/escape_codes.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;

namespace fs = std::filesystem;
namespace reg = kt::platform::reg;
namespace admin = kt::sim::admin;

kt::platform::RegistryPort& registry() {
    return *kt::platform::ports().registry;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
}

std::vector<fs::path> keptCopies(const SimHome& home, const std::string& prefix) {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(home.path()))
        if (entry.path().filename().string().starts_with(prefix))
            kept.push_back(entry.path());
    return kept;
}

void removeRegistry(const SimHome& home) {
    for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"})
        fs::remove(home.file(file));
}

std::string driverKey(const SimHome& home) {
    return home.machine().devices[0].driverKey;
}

TEST(RegistryFile, ADeletedRegistryIsMadeAgainWithTheDriverVersionAndTold) {
    SimHome home;
    ASSERT_TRUE(
        admin::setRegistryValue(driverKey(home), "Mine", reg::kTypeSz, std::vector<uint8_t>{'x', 0})
            .ok());
    removeRegistry(home);
    testing::internal::CaptureStderr();
    home.clearFaults(); // the machine is opened anew
    DriverClient driver;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "simulated machine: " + home.file("registry.db") +
                       ": missing; made a new registry holding the machine's \"DriverVersion\" "
                       "values (every other value was lost)\n");
    kt::sim::RegistryValue value;
    EXPECT_TRUE(admin::getRegistryValue(driverKey(home), "DriverVersion", value).ok());
    EXPECT_FALSE(admin::getRegistryValue(driverKey(home), "Mine", value).ok());
}

// A registry.db that is no database, or a database without the registry in
// it (an emptied file), is told, never given a new schema by a reader, and
// kept aside by `init --force`, which makes a new one.
TEST(RegistryFile, ADamagedRegistryIsToldAndInitForceRepairsIt) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(4096, 'x'), "file is not a database"},
        {std::string(), "holds no registry (an empty database)"},
    };
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(reason);
        SimHome home;
        const std::string key = driverKey(home);
        removeRegistry(home);
        writeText(home.file("registry.db"), content);
        home.clearFaults();
        kt::platform::RegistryKey handle = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(registry().openKey(key.c_str(), reg::kKeyRead, &handle),
                  kt::sim::regstatus::kRegistryIoFailed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "simulated machine: registry database " + home.file("registry.db") + ": " +
                      reason +
                      " (damaged; `ktsim init --force` keeps it aside and makes a new registry)\n");
        EXPECT_EQ(fs::file_size(home.file("registry.db")), content.size()); // left as it was

        const kt::test::ProcessResult init =
            kt::test::runKtsim({"init", "--preset", "720q", "--force"});
        EXPECT_EQ(init.exitCode, 0) << init.err;
        const std::vector<fs::path> kept = keptCopies(home, "registry.db.damaged-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::file_size(kept[0]), content.size());
        EXPECT_NE(init.err.find("registry.db: damaged; kept as " + kept[0].string()),
                  std::string::npos)
            << init.err;
        ASSERT_EQ(registry().openKey(key.c_str(), reg::kKeyRead, &handle), reg::kSuccess);
        uint32_t size = 0;
        EXPECT_EQ(registry().queryValue(handle, "DriverVersion", nullptr, nullptr, &size),
                  reg::kSuccess);
        registry().closeKey(handle);
    }
}

// `init --force` replaces a machine.json that loads, and keeps one that does
// not beside the new one, telling where.
TEST(MachineFileRepair, InitForceKeepsAnUnloadableDescription) {
    SimHome home;
    const kt::test::ProcessResult plain =
        kt::test::runKtsim({"init", "--preset", "720q", "--force"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(keptCopies(home, "machine.json.damaged-").empty());
    EXPECT_EQ(plain.err, "");

    writeText(home.file("machine.json"), "{\"format\": 1,");
    const kt::test::ProcessResult init =
        kt::test::runKtsim({"init", "--preset", "720q", "--force"});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    const std::vector<fs::path> kept = keptCopies(home, "machine.json.damaged-");
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream copy(kept[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "{\"format\": 1,");
    EXPECT_NE(init.err.find(home.file("machine.json") + ": "), std::string::npos) << init.err;
    EXPECT_NE(init.err.find("; kept as " + kept[0].string() + ", and a new machine was made"),
              std::string::npos)
        << init.err;
    EXPECT_EQ(home.machine().devices.size(), 1u); // the new description loads
}

// A device lock whose word names an owner that neither runs nor dies (a
// damaged word) is never released: `init --force` gives up on it after its
// patience, keeps the file aside and starts the device from power-on.
TEST(DeviceStateRepair, InitForceReplacesALockNobodyReleases) {
    SimHome home("720q");
    {
        std::string error, notice;
        const auto file = kt::sim::DeviceStateFile::open(home.path(), true, error, notice);
        ASSERT_TRUE(file) << error;
        pthread_mutex_t& lock = file->shared().header.lock;
        lock.__data.__lock = 0x3FFFFFF0; // a thread id that no thread has
        lock.__data.__owner = 0x3FFFFFF0;
    }
    const kt::test::ProcessResult init =
        kt::test::runKtsim({"init", "--preset", "720q", "--force"});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    const std::vector<fs::path> kept = keptCopies(home, "device.state.damaged-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(init.err.find("device.state: its lock is held by nobody who releases it; kept as " +
                            kept[0].string() + ", the device starts from power-on"),
              std::string::npos)
        << init.err;

    std::string error, notice;
    const auto file = kt::sim::DeviceStateFile::open(home.path(), true, error, notice);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(kt::sim::lockDevice(file->shared()));
    kt::sim::unlockDevice(file->shared());
}

// ---------------------------------------------------------------------------
// A read-only home
// ---------------------------------------------------------------------------

// Drops every capability, so that even the superuser meets file permissions.
void dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capset, &header, data) != 0)
        _exit(90);
}

// Every file of the home, in its subdirectories too, gets `files`; every
// directory, the home's own last, gets `directory`. Symbolic links are left
// alone: a mode set through one would land on the program it points to,
// outside the home.
void setModes(const SimHome& home, fs::perms files, fs::perms directory) {
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (!entry.is_symlink())
            entries.push_back(entry);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        fs::permissions(entry->path(), entry->is_directory() ? directory : files);
    fs::permissions(home.path(), directory);
}

struct Snapshot {
    std::vector<std::pair<std::string, std::string>> files; // name, content
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const SimHome& home) {
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        snapshot.files.emplace_back(fs::relative(entry.path(), home.path()).string(),
                                    std::string(std::istreambuf_iterator<char>(file), {}));
    }
    std::sort(snapshot.files.begin(), snapshot.files.end());
    return snapshot;
}

// Each check runs in a child process without the power to override file
// permissions; the child answers the number of the first check that failed.
TEST(ReadOnlyHome, ReadsWorkAndChangesAreRefusedWithoutWritingAByte) {
    SimHome home;
    DriverClient(0).board(BoardSubfunction::SetGenlockMode, {2}, 0); // genlock mode 2
    const std::string key = driverKey(home);
    setModes(home, fs::perms(0444), fs::perms(0555));
    const Snapshot before = snapshotOf(home);

    const kt::test::ChildExit end = kt::test::runInChild([&] {
        alarm(20);
        dropCapabilities();
        int check = 0;
        auto expect = [&check](bool ok) {
            ++check;
            if (!ok)
                _exit(check);
        };
        expect(open(home.file("driver.state").c_str(), O_RDWR) < 0); // 1: the home is read-only
        DriverClient driver;
        expect(wordAt(driver.board(BoardSubfunction::GetGenlockMode, {}, 4).out, 0) == 2); // 2
        expect(driver.board(BoardSubfunction::SetGenlockMode, {1}, 0).ret == 0); // 3: refused
        expect(wordAt(driver.board(BoardSubfunction::GetGenlockMode, {}, 4).out, 0) == 2); // 4
        kt::platform::RegistryKey handle = nullptr;
        expect(registry().openKey(key.c_str(), reg::kKeyRead, &handle) == reg::kSuccess); // 5
        uint32_t size = 0;
        expect(registry().queryValue(handle, "DriverVersion", nullptr, nullptr, &size) ==
               reg::kSuccess); // 6
        const uint32_t one = 1;
        registry().closeKey(handle);
        expect(registry().openKey(key.c_str(), reg::kKeyWrite, &handle) == reg::kSuccess); // 7
        expect(registry().setValue(handle, "New", reg::kTypeDword, &one, 4) ==
               reg::kAccessDenied); // 8
        admin::MachineSnapshot shown;
        expect(admin::readMachineSnapshot(shown).ok()); // 9
        kt::sim::RegistryValue value;
        expect(admin::getRegistryValue(key, "DriverVersion", value).ok()); // 10
        kt::sim::KeyListing listing;
        expect(admin::listRegistryKey(key, listing).ok()); // 11
        const kt::sim::Status write = admin::writeDriverField(0, "genlockMode", {{1}});
        expect(!write.ok() && write.message().find("access denied") != std::string::npos); // 12
        const kt::sim::Status set =
            admin::setRegistryValue(key, "New", reg::kTypeDword, std::vector<uint8_t>{1, 0, 0, 0});
        expect(!set.ok() && set.message().find("access denied") != std::string::npos); // 13
        return 0;
    });
    const Snapshot after = snapshotOf(home);
    setModes(home, fs::perms(0644), fs::perms(0755));
    ASSERT_TRUE(end.exited()) << "the child hung or crashed: it " << end;
    EXPECT_EQ(end.code, 0) << "check " << end.code << " failed";
    EXPECT_TRUE(before == after) << "a file of the read-only home changed";
}

} // namespace
