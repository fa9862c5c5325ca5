// The driver state's lock can always be recovered: a copy of a home made
// while a process held the lock, or a home whose file was damaged where a
// lock word could be, neither hangs a process nor lets two run unlocked. Yet
// taking it while nobody else holds it asks nothing of the kernel.
#include "child_process.h"
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/base/home.h"
#include "platform/sim/description/machine.h"
#include "platform/sim/driver/driver_state.h"
#include "platform/sim/driver/state_file.h"
#include "seam/escape_codes.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::test::ChildExit;
using kt::test::ChildProcess;
using kt::test::DriverClient;
using kt::test::Pipe;
using kt::test::runInChild;
using kt::test::SimHome;
using kt::test::startChild;
using kt::test::wordAt;

namespace fs = std::filesystem;

constexpr BoardSubfunction kCountedCommand = BoardSubfunction::Unused15; // counted by the driver
constexpr unsigned kWatchdogSeconds = 20; // a hang ends the child, not the test run

// `body` for a child process, which a watchdog ends if it hangs.
std::function<int()> watched(std::function<int()> body) {
    return [body = std::move(body)] {
        alarm(kWatchdogSeconds);
        return body();
    };
}

// A process that holds the state lock of the current home until it is killed.
class LockHolder {
public:
    LockHolder() {
        Pipe ready;
        child_ = startChild([&ready] {
            ready.closeRead();
            const std::string home = kt::sim::resolveHomePath();
            std::string error, notice;
            kt::sim::Machine machine;
            auto state = kt::sim::StateFile::open(home, machine, error, notice);
            if (!state)
                return 1;
            kt::sim::StateLock lock(*state);
            if (!lock.held() || write(ready.write, "L", 1) != 1)
                return 1;
            pause(); // until it is killed
            return 0;
        });
        ready.closeWrite();
        char byte = 0;
        if (read(ready.read, &byte, 1) != 1)
            throw std::runtime_error("the lock holder did not take the lock");
    }
    ~LockHolder() { child_.stop(SIGKILL); }

private:
    ChildProcess child_;
};

TEST(StateLock, ACopyOfAHomeMadeWhileItsLockWasHeldOpensAtOnce) {
    SimHome copy;
    SimHome original; // the current home
    DriverClient(0).board(BoardSubfunction::SetGenlockMode, {2}, 0);
    {
        LockHolder holder; // holds the original's lock, as a running program would
        for (const char* file : {"machine.json", "driver.state"})
            fs::copy_file(original.file(file), copy.file(file),
                          fs::copy_options::overwrite_existing);
    }
    setenv("KTSIM_HOME", copy.path().c_str(), 1);
    const ChildExit end = runInChild(watched([] {
        DriverClient driver;
        return wordAt(driver.board(BoardSubfunction::GetGenlockMode, {}, 4).out, 0) == 2 ? 0 : 2;
    }));
    EXPECT_EQ(end, ChildExit::exitedWith(0)) << "the copy's lock hung or lost the copied value";
}

TEST(StateLock, ALockHolderThatDiesReleasesTheLock) {
    SimHome home;
    { LockHolder holder; } // killed while holding it
    const ChildExit end = runInChild(watched([] {
        DriverClient driver;
        return driver.board(kCountedCommand, {}, 0).ret != 0 ? 0 : 2;
    }));
    EXPECT_EQ(end, ChildExit::exitedWith(0));
}

// Garbage where a lock word could live (the bytes just before the switches)
// must neither hang a process nor let one run the driver while another holds
// the lock: the second waits until the first lets go.
TEST(StateLock, GarbageBeforeTheSwitchesNeverRunsTheDriverUnlocked) {
    SimHome home;
    DriverClient(0).board(kCountedCommand, {}, 0); // the state file exists
    {
        const int fd = open(home.file("driver.state").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string garbage(40, '\xA5');
        const off_t at = off_t(offsetof(kt::sim::SharedState, switches) - garbage.size());
        ASSERT_EQ(pwrite(fd, garbage.data(), garbage.size(), at), ssize_t(garbage.size()));
        close(fd);
    }
    home.clearFaults(); // every process opens the machine anew
    const uint32_t before = home.driverField("subfunction15Calls")[0];

    auto holder = std::make_unique<LockHolder>();
    Pipe ready;
    ChildProcess writer = startChild(watched([&] {
        ready.closeRead();
        if (write(ready.write, "R", 1) != 1)
            return 3;
        DriverClient driver;
        return driver.board(kCountedCommand, {}, 0).ret != 0 ? 0 : 2;
    }));
    ready.closeWrite();
    char byte = 0;
    ASSERT_EQ(read(ready.read, &byte, 1), 1);
    ready.closeRead();
    usleep(500 * 1000); // ample time to finish, were the lock not kept
    const std::optional<ChildExit> early = writer.poll();
    EXPECT_FALSE(early) << "ran while another process held the lock: it " << *early;
    holder.reset(); // lets go
    EXPECT_EQ(writer.wait(), ChildExit::exitedWith(0));
    EXPECT_EQ(home.driverField("subfunction15Calls")[0], before + 1);
}

// Runs `strace -f -c` on the probe making `calls` calls and answers the
// system calls it counted in all, or -1 when the run failed. The run, the
// probe with it, is killed if it does not end within a minute.
long systemCallsOf(const SimHome& home, long calls) {
    const std::string summary = home.file("strace-summary.txt");
    const std::string count = std::to_string(calls);
    // LeakSanitizer cannot run under ptrace: the sanitizer build's probe goes without it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
    ChildProcess run = startChild([&] {
        setpgid(0, 0);
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execlp("strace", "strace", "-f", "-c", "-U", "calls,name", "-o", summary.c_str(),
               KT_NUM_CHIPS_CALLS, count.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    std::optional<ChildExit> end;
    for (int waited = 0; !(end = run.poll()); ++waited) {
        if (waited == 600) {
            kill(-run.pid(), SIGKILL); // strace and the probe: the group the run leads
            run.wait();
            return -1;
        }
        usleep(100 * 1000);
    }
    if (*end != ChildExit::exitedWith(0))
        return -1;
    // The summary's last line: "<calls> total".
    std::ifstream file(summary);
    std::string line, last;
    while (std::getline(file, line))
        if (line.find("total") != std::string::npos)
            last = line;
    std::istringstream fields(last);
    long total = -1;
    fields >> total;
    return total;
}

TEST(StateLock, UncontendedCallsMakeNoSystemCall) {
    SimHome home;
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0)
        << "strace is missing: ./run test installs it";
    ASSERT_GE(systemCallsOf(home, 1), 0) << "the probe failed"; // makes the home's files
    const long few = systemCallsOf(home, 10);
    const long many = systemCallsOf(home, 1010);
    ASSERT_GT(few, 0);
    ASSERT_GT(many, 0);
    EXPECT_LE(many - few, 5) << "1,000 more calls made " << many - few << " more system calls";
}

} // namespace
