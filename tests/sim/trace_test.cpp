// The trace: one record per escape and registry write while it is on.
#include "child_process.h"
#include "driver_client.h"
#include "seam/escape_codes.h"
#include "sim_home.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::DirectEscape;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::kDriverQueryEscape;
using kt::platform::escape::wireValue;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::TraceRecord;
using kt::test::wordBytes;

TEST(Trace, EscapesAreRecordedWithTheirBytes) {
    SimHome home;
    DriverClient driver;
    home.setTrace(true);
    driver.board(BoardSubfunction::SetSwapInterval, {5}, 0);
    driver.board(BoardSubfunction::GetSwapInterval, {}, 4);
    driver.direct(DirectEscape::GetLM80Register, {0, 0x27, 0}, 4);

    const std::vector<TraceRecord> records = home.escapes();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(records[0].code, kBoardEscape);
    EXPECT_EQ(records[0].sub, wireValue(BoardSubfunction::SetSwapInterval));
    EXPECT_EQ(records[0].in, wordBytes({12, wireValue(BoardSubfunction::SetSwapInterval), 5}));
    EXPECT_EQ(records[0].outSize, 0);
    EXPECT_TRUE(records[0].out.empty());
    EXPECT_EQ(records[0].ret, 1);
    EXPECT_EQ(records[0].pid, getpid());

    EXPECT_EQ(records[1].out, wordBytes({5})); // the answer after the call
    EXPECT_EQ(records[2].code, wireValue(DirectEscape::GetLM80Register));
    EXPECT_FALSE(records[2].sub); // direct escapes carry no subfunction
    EXPECT_EQ(records[2].in, wordBytes({0, 0x27, 0}));
}

TEST(Trace, RefusedEscapesAreRecordedToo) {
    SimHome home;
    DriverClient driver;
    home.setTrace(true);
    driver.board(0x8000003E, {}, 0);
    driver.query(0x110005, 0, 12);
    const std::vector<TraceRecord> records = home.escapes();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].ret, 0);
    EXPECT_EQ(records[1].code, kDriverQueryEscape);
    EXPECT_EQ(records[1].ret, 1);
    EXPECT_EQ(records[1].out, wordBytes({12, 0, 0}));
}

TEST(Trace, NothingIsRecordedWhileItIsOff) {
    SimHome home;
    DriverClient driver;
    home.setTrace(true);
    driver.board(BoardSubfunction::SetSwapInterval, {5}, 0);
    home.setTrace(false);
    driver.board(BoardSubfunction::SetSwapInterval, {6}, 0);
    EXPECT_EQ(home.escapes().size(), 1u);
    home.clearTrace();
    EXPECT_TRUE(home.trace().empty());
}

TEST(Trace, RegistryWritesAreRecorded) {
    SimHome home;
    home.setTrace(true);
    kt::platform::RegistryPort& registry = *kt::platform::ports().registry;
    kt::platform::RegistryKey key = nullptr;
    ASSERT_EQ(registry.createKey("SOFTWARE\\Traced", kt::platform::reg::kKeyWrite, &key), 0);
    const uint32_t value = 0x2A;
    ASSERT_EQ(registry.setValue(key, "Answer", kt::platform::reg::kTypeDword, &value, 4), 0);
    registry.closeKey(key);

    const std::vector<TraceRecord> records = home.trace();
    ASSERT_FALSE(records.empty());
    const TraceRecord& set = records.back();
    EXPECT_EQ(set.kind, "registry");
    EXPECT_EQ(set.op, "setValue");
    EXPECT_EQ(set.key, "SOFTWARE\\Traced");
    EXPECT_EQ(set.name, "Answer");
    EXPECT_EQ(set.type, kt::platform::reg::kTypeDword);
    EXPECT_EQ(set.data, wordBytes({0x2A}));
    EXPECT_EQ(records.front().op, "createKey");
}

TEST(Trace, FollowsTheMachineOfTheDeviceContext) {
    SimHome first;
    DriverClient driver; // on the first machine
    first.setTrace(true);
    {
        SimHome second;
        second.setTrace(true);
        driver.board(BoardSubfunction::SetSwapInterval, {5}, 0);
        EXPECT_TRUE(second.escapes().empty());
    }
    EXPECT_EQ(first.escapes().size(), 1u);
}

// The trace is written only to a regular file: a FIFO in its place (which
// would block the writer until some reader came) is left alone.
TEST(Trace, AFifoInPlaceOfTheTraceNeverBlocksTheDriver) {
    SimHome home;
    home.setTrace(true);
    std::filesystem::remove(home.file("trace.jsonl"));
    ASSERT_EQ(mkfifo(home.file("trace.jsonl").c_str(), 0644), 0);
    const kt::test::ChildExit end = kt::test::runInChild([] {
        alarm(20); // a hang ends the child, not the test run
        DriverClient driver;
        return driver.board(BoardSubfunction::GetSwapInterval, {}, 4).ret != 0 ? 0 : 2;
    });
    EXPECT_EQ(end, kt::test::ChildExit::exitedWith(0)) << "the driver hung on the trace";
}

// Nothing but a regular file of the home is ever read, written or emptied as
// the trace: a link in its place (to a file outside the home), a FIFO (whose
// reader would wait forever) or a directory is refused by the library, by
// `trace show` and by `trace clear`, each with its reason.
TEST(Trace, OnlyARegularFileOfTheHomeIsTheTrace) {
    namespace fs = std::filesystem;
    const std::pair<const char*, std::function<void(const std::string&, const std::string&)>>
        cases[] = {
            {"link", [](const std::string& path,
                        const std::string& outside) { fs::create_symlink(outside, path); }},
            {"fifo", [](const std::string& path,
                        const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
            {"directory",
             [](const std::string& path, const std::string&) { fs::create_directory(path); }},
        };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        SimHome home;
        home.setTrace(true);
        const std::string outside = home.path() + ".outside";
        std::ofstream(outside) << "kept as it is\n";
        fs::remove(home.file("trace.jsonl"));
        make(home.file("trace.jsonl"), outside);

        DriverClient driver; // the driver still answers, and records nowhere
        EXPECT_NE(driver.board(BoardSubfunction::GetSwapInterval, {}, 4).ret, 0);
        for (const char* command : {"show", "clear"}) {
            const kt::test::ProcessResult result = kt::test::runKtsim({"trace", command});
            EXPECT_EQ(result.exitCode, 1) << command;
            EXPECT_NE(result.err.find(home.file("trace.jsonl") + ": cannot "), std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
        }
        std::ifstream kept(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept as it is\n");
        fs::remove(outside);
    }
}

} // namespace
