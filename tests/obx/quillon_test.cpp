// Quillon as a person runs it: its command line, the control register's
// mode bits (bits 8 to 15 kept, the rest cleared), its messages on standard
// error and its exit code.
#include "kt/obx/device_interface.h"
#include "obx_test_support.h"
#include "quillon.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the
// environment of the test process.
extern char** environ;

namespace {

using kt::obx::OBX_REG_CONTROL;
using kt::test::DeviceHome;

// exitCode stays -1 when the program could not be started or was ended by a signal; a normal exit
// gives 0 to 255, so the two can't be confused.
struct ToolRun {
    int exitCode = -1;
    std::string err;
};

// Runs the Quillon program with `args`, collecting its standard error.
ToolRun runQuillon(const std::vector<std::string>& args) {
    // Owns the argument text. It is filled completely before argv takes pointers into it, since
    // growing the vector later could move the strings.
    std::vector<std::string> argvStrings{KT_QUILLON_PATH};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings)
        argv.push_back(arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the loop below: read reports the end of the
    // data only when no write end is left open, so the loop would otherwise wait forever.
    close(pipeEnds[1]);
    ToolRun run;
    char buffer[512];
    // Drains the pipe before waiting for the child. A child that filled the pipe would block in
    // its write and never exit if waitpid came first.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.err.append(buffer, size_t(got));
    close(pipeEnds[0]);
    // posix_spawn returns an error number on failure; there is then no child to wait for.
    if (spawned != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct RegisterCase {
    uint32_t before;
    std::string commandLine;
    uint32_t after;
};

class ControlRegister : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(ControlRegister, WritesTheModeKeepingBits8To15) {
    DeviceHome home;
    // Sets the register from this process; the program then has to find the value in the shared
    // device state and leave its result there.
    home.writeRegister(OBX_REG_CONTROL, GetParam().before);
    const ToolRun run = runQuillon({GetParam().commandLine});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(home.device().registers.control, GetParam().after);
}

// Worked through: 0x0000ABCD keeps 0xAB00 and takes mode 1, giving 0x0000AB01. Modes outside 0 to
// 2 leave the whole register alone, including the bits a write would have cleared. 4294967298 is
// 2^32 + 2.
INSTANTIATE_TEST_SUITE_P(Examples, ControlRegister,
                         ::testing::Values(RegisterCase{0x0000ABCD, "1", 0x0000AB01},
                                           RegisterCase{0x12345678, "0", 0x00005600},
                                           RegisterCase{0x00000802, "2", 0x00000802},
                                           RegisterCase{0x12345678, " 1", 0x00005601},
                                           RegisterCase{0x12345678, "2abc", 0x00005602},
                                           RegisterCase{0x12345678, "", 0x00005600},
                                           RegisterCase{0x12345678, "abc", 0x00005600},
                                           RegisterCase{0x12345678, "3", 0x12345678},
                                           RegisterCase{0x12345678, "-1", 0x12345678},
                                           // wrapping would make this 2; it saturates
                                           RegisterCase{0x12345678, "4294967298", 0x12345678}));

TEST(Quillon, ReadsTheRegisterOnceWritesOnceAndUnmapsOnItsOwnHandle) {
    DeviceHome home;
    // Cleared after the setup, so the lists below hold what the program itself did.
    home.clearTrace();
    EXPECT_EQ(runQuillon({"2"}).exitCode, 0);
    EXPECT_EQ(home.accesses(), (std::vector<kt::test::Access>{kt::test::R(OBX_REG_CONTROL, 0),
                                                              kt::test::W(OBX_REG_CONTROL, 2)}));
    std::vector<std::string> ops;
    for (const kt::test::TraceRecord& line : home.driverLines())
        ops.push_back(line.op);
    // One open, map and unmap on that handle; the end of the process closes it.
    EXPECT_EQ(ops, (std::vector<std::string>{"open", "control", "control"}));
}

// The range check comes after the read, so a refused mode still leaves one read in the trace.
TEST(Quillon, AnOutOfRangeModeReadsButDoesNotWrite) {
    DeviceHome home;
    home.clearTrace();
    EXPECT_EQ(runQuillon({"7"}).exitCode, 0);
    EXPECT_EQ(home.accesses(), (std::vector<kt::test::Access>{kt::test::R(OBX_REG_CONTROL, 0)}));
}

TEST(Quillon, WithoutTheDriverShowsOneMessageAndAsksNothingMore) {
    DeviceHome home;
    home.setFault("obx=absent");
    home.clearTrace();
    const ToolRun run = runQuillon({"1"});
    // The exit code is 0 even on failure, so the message is what tells the caller that nothing was
    // set.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Quillon: Cannot Open kbOBX Driver\n");
    EXPECT_TRUE(home.accesses().empty());
    const std::vector<kt::test::TraceRecord> lines = home.driverLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].ok);
}

TEST(Quillon, AFailingMapShowsItsMessageBeforeTheRegisterIsTouched) {
    DeviceHome home;
    home.setFault("obx=map-fail");
    const ToolRun run = runQuillon({"1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Quillon: MapMemory DeviceIoControl Failed\n");
    // The trace was not cleared, so this also holds the setup to making no register access.
    EXPECT_TRUE(home.accesses().empty());
}

TEST(Quillon, AFailingUnmapIsShownAfterTheWrite) {
    DeviceHome home;
    home.setFault("obx=unmap-fail");
    const ToolRun run = runQuillon({"1"});
    EXPECT_EQ(run.exitCode, 0);
    // The text is the same as for a failed map. The register tells the two apart: here it already
    // holds the new mode.
    EXPECT_EQ(run.err, "Quillon: MapMemory DeviceIoControl Failed\n");
    EXPECT_EQ(home.device().registers.control, 1u);
}

// Calls the parser directly, without a process. Blanks and one sign are skipped, reading stops at
// the first character that is not a digit, and no digits at all give 0, so "--1" is 0 and not -1.
// Values below the range stop at INT32_MIN.
TEST(Quillon, TheCommandLineIsReadAsAtoiReadsIt) {
    EXPECT_EQ(quillon::modeFromCommandLine(" \t+2x"), 2);
    EXPECT_EQ(quillon::modeFromCommandLine("-0"), 0);
    EXPECT_EQ(quillon::modeFromCommandLine("--1"), 0);
    EXPECT_EQ(quillon::modeFromCommandLine("-2147483648"), INT32_MIN);
    EXPECT_EQ(quillon::modeFromCommandLine("-99999999999"), INT32_MIN);
    EXPECT_EQ(quillon::modeFromCommandLine(nullptr), 0);
}

// Separate processes rewrite the control register while this one changes modes, all on the same
// shared device state.
TEST(SharedDevice, ConcurrentQuillonsAndModeChangesKeepTheStateWhole) {
    DeviceHome home;
    kt::sim::Machine machine = home.machine();
    machine.trace = false;
    home.setMachine(machine);
    // The runs cycle through modes 0, 1 and 2, so each of them does write the register.
    std::thread tool([] {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(runQuillon({std::to_string(i % 3)}).exitCode, 0);
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(obxSetMode(OBX_MODE_STEREO), OBX_ERROR_NO_ERROR);
    // Joined before the state is copied, so no program run is still changing it during the checks.
    tool.join();
    const kt::sim::SharedDevice device = home.device();
    EXPECT_EQ(device.header.magic, kt::sim::kDeviceStateMagic);
    EXPECT_EQ(device.loaded.running, 1u);
    EXPECT_EQ(device.load.phase, kt::sim::LoadPhase::Running);
    // One reset for each of the five obxSetMode calls; the program's register writes add none.
    EXPECT_EQ(device.counters.resets, 5u);
    std::string text;
    EXPECT_TRUE(kt::sim::admin::describeDevice(text).ok());
}

} // namespace
