// The ktsim tool, run as its own process against the test's home.
#include "driver_client.h"
#include "seam/escape_codes.h"
#include "sim_home.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::DirectEscape;
using kt::platform::escape::wireValue;
using kt::test::DriverClient;
using kt::test::ProcessResult;
using kt::test::runKtsim;
using kt::test::SimHome;
using kt::test::wordAt;

// The tool's exit codes: 0 when the command was carried out, 1 when a well-formed command could
// not be, and 2 when the command line itself is wrong. Tests that expect 1 or 2 mostly check the
// message on the error output as well, since scripts go by the code and people by the text.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

// Looks for a part of the output, so a test pins the wording it cares about and leaves the rest
// free to change.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(KtsimTool, HelpListsTheCommands) {
    SimHome home;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"-h"}}) {
        const ProcessResult result = runKtsim(args);
        EXPECT_EQ(result.exitCode, kOk);
        // The two leading spaces match an indented entry of the command list, so a command merely
        // mentioned in a sentence does not count.
        for (const char* command : {"init", "presets", "show", "reg", "fault", "trace", "driver"})
            EXPECT_TRUE(contains(result.out, std::string("  ") + command)) << command;
    }
}

TEST(KtsimTool, EachCommandHasItsOwnHelp) {
    SimHome home;
    const ProcessResult viaHelp = runKtsim({"help", "fault"});
    const ProcessResult viaFlag = runKtsim({"fault", "--help"});
    EXPECT_EQ(viaHelp.exitCode, kOk);
    // Both ways of asking must print the same text, so the content needs checking only once.
    EXPECT_EQ(viaHelp.out, viaFlag.out);
    EXPECT_TRUE(contains(viaHelp.out, "usage: ktsim fault on SPEC"));
    EXPECT_TRUE(contains(viaHelp.out, "escape=CODE[:SUB]:fail"));
}

TEST(KtsimTool, WrongUsageExitsWithTwo) {
    SimHome home;
    // Arguments and a part of the message each must cause. The messages count differently: "three"
    // is the third word given for spatialTile and is called word 3, while 700 is the seventh
    // sensor value and is called byte 6, because sensor bytes are counted from 0.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "usage: ktsim"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"init"}, "--preset NAME is required"},
        {{"reg", "get", "SOFTWARE"}, "reg get takes PATH NAME"},
        {{"reg", "set", "SOFTWARE", "X", "qword", "1"}, "unknown value type 'qword'"},
        {{"reg", "set", "SOFTWARE", "X", "dword", "twelve"}, "is not a REG_DWORD value"},
        {{"fault", "on", "escape=0x1234:fail"}, "unknown escape code"},
        {{"trace", "sideways"}, "expected on, off, show [--json] or clear"},
        {{"init", "--preset"}, "option --preset needs a value (NAME)"},
        {{"init", "--preset", "910x"}, "unknown preset '910x'"},
        {{"init", "--preset=720q", "--force=yes"}, "--force takes no value"},
        {{"setting", "get", "PreMatrix", "--chip"}, "option --chip needs a value (N)"},
        {{"show", "--colour"}, "unknown option '--colour'"},
        {{"--home"}, "option --home needs a value (DIR)"},
        {{"--frobnicate", "show"}, "unknown option '--frobnicate'"},
        {{"driver", "set", "0", "genlock", "1"},
         "unknown driver field 'genlock'; the fields are: "},
        {{"driver", "set", "0", "spatialTile", "1", "2", "three", "4"},
         "word 3 of spatialTile, 'three', is no 32-bit number"},
        {{"sensor", "set", "0", "2", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         "sensor set '2' is none of 0 and 1"},
        {{"sensor", "set", "0", "0", "1", "2", "3"}, "ten byte values (FPGA, LM80, fan r0"},
        {{"sensor", "set", "0", "1", "1", "2", "3", "4", "5", "6", "700", "8", "9", "10"},
         "byte 6 (board r0), '700', is no byte: 0 to 255"},
        {{"device", "set", "0x10", "lots"}, "'lots' is no register value"},
        {{"help", "nothing"}, "unknown command 'nothing'"},
        // Wrong usage is told before the device is looked for.
        {{"gamma", "nosuch", "--csv", "--json"}, "--csv and --json exclude each other"},
        {{"timing", "0", "1"}, "unexpected argument '1'"},
        {{"modes"}, "DEVICE is required"},
    };
    for (const auto& [args, message] : cases) {
        const ProcessResult result = runKtsim(args);
        EXPECT_EQ(result.exitCode, kUsage) << message;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
        // Wrong usage leaves the standard output empty, so a script that reads it cannot take an
        // error text for a result.
        EXPECT_TRUE(result.out.empty());
    }
}

TEST(KtsimTool, OptionsTakeTheirValueEitherWay) {
    SimHome home;
    // The option is given after the name with its value as the next argument, and before the name
    // with an equals sign. The sixteen matrix numbers are one argument.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"setting", "set", "PreMatrix", "--chip", "1", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 2"},
             {"setting", "set", "--chip=1", "PreMatrix", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 2"}}) {
        // Puts the identity matrix back before each round. Without it the second round would pass
        // on the values the first one left behind. The "--" ends the options, and what follows is
        // taken as a plain argument.
        ASSERT_EQ(runKtsim({"setting", "set", "PreMatrix", "--chip", "1", "--",
                            "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"})
                      .exitCode,
                  kOk);
        const ProcessResult set = runKtsim(args);
        ASSERT_EQ(set.exitCode, kOk) << set.err;
        // The reading uses the "--chip=1" form whichever form did the setting, and prints the
        // matrix as four rows of four.
        EXPECT_EQ(runKtsim({"setting", "get", "PreMatrix", "--chip=1"}).out,
                  "2 0 0 0\n0 2 0 0\n0 0 2 0\n0 0 0 2\n");
    }
}

TEST(KtsimTool, VersionIsPrinted) {
    const ProcessResult result = runKtsim({"--version"});
    EXPECT_EQ(result.exitCode, kOk);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the output begins with the tool's name.
    EXPECT_EQ(result.out.rfind("ktsim ", 0), 0u) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

// Output that cannot be written is a failure with a message, never exit 0.
TEST(KtsimTool, AnOutputThatCannotBeWrittenFails) {
    SimHome home;
    const std::string err = home.file("err.txt");
    // Three commands that print a result without needing any more arguments, as JSON, as a table
    // of presets and as a registry listing.
    for (const char* command : {"show --json", "presets", "reg list"}) {
        // Writes to /dev/full fail with "no space left on device", as on a full disk. Such a
        // failure may show only when buffered output is flushed, so the tool has to check once
        // more before it exits. The quotes keep paths with spaces whole in the shell.
        const std::string line =
            "'" + kt::test::ktsimPath() + "' " + command + " >/dev/full 2>'" + err + "'";
        const int status = std::system(line.c_str());
        // std::system returns a wait status and not the exit code, so it must be known that the
        // process exited before the code is taken out of it.
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), kFailed) << command;
        std::ifstream file(err);
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        EXPECT_TRUE(contains(text, "ktsim: cannot write the output: No space left on device"))
            << command << ": " << text;
    }
}

// Paths as the library and regedit print them are taken as they are.
TEST(KtsimTool, RegistryPathsMayNameTheRootKey) {
    SimHome home;
    // No root, the long name, the short name and the short name in lower case all have to lead to
    // the same key.
    for (const char* root : {"", "HKEY_LOCAL_MACHINE\\", "HKLM\\", "hklm\\"}) {
        const std::string key = std::string(root) + "SOFTWARE\\Tools";
        ASSERT_EQ(runKtsim({"reg", "set", key, "Count", "dword", "7"}).exitCode, kOk) << root;
        EXPECT_EQ(runKtsim({"reg", "get", key, "Count"}).out, "REG_DWORD 0x00000007 (7)\n") << root;
        // The listing gives the key without its root whichever spelling was asked for, and the
        // DWORD as a number and not as text.
        const nlohmann::json listed =
            nlohmann::json::parse(runKtsim({"reg", "list", key, "--json"}).out);
        EXPECT_EQ(listed["key"], "SOFTWARE\\Tools") << root;
        EXPECT_EQ(listed["values"][0]["value"], 7) << root;
        EXPECT_EQ(listed["values"][0]["type"]["name"], "REG_DWORD") << root;
    }
    // The root name alone, with no backslash after it, lists the keys at the top.
    EXPECT_TRUE(contains(runKtsim({"reg", "list", "HKLM"}).out, "key    SOFTWARE"));
    // Not a root key: a key of that name below the root.
    EXPECT_EQ(runKtsim({"reg", "get", "HKLMX\\SOFTWARE\\Tools", "Count"}).exitCode, kFailed);

    // Key paths inside a fault spec lose the root name as well, so the recorded fault matches the
    // paths that registry calls use.
    ASSERT_EQ(runKtsim({"fault", "on", "registry=readonly:HKLM\\SOFTWARE"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"fault", "list"}).out, "registry=readonly:SOFTWARE\n");
}

// Every command that reports something answers JSON with --json.
TEST(KtsimTool, EveryReportIsJson) {
    // A machine with more than one display, since the reports below ask for the modes of device 1.
    SimHome home("board-before-stock");
    // Tracing goes on before the first request, so that the trace read at the end has something in
    // it.
    ASSERT_EQ(runKtsim({"trace", "on"}).exitCode, kOk);
    DriverClient driver;
    driver.board(BoardSubfunction::SetSwapInterval, {2}, 0);
    const std::string key = "HKLM\\" + home.machine().devices[0].driverKey;
    const std::vector<std::vector<std::string>> reports = {
        {"show"},
        {"presets"},
        {"home"},
        {"fault", "list"},
        {"reg", "list", key},
        {"reg", "get", key, "DriverVersion"},
        {"driver", "fields"},
        {"driver", "get", "0", "swapInterval"},
        {"setting", "list"},
        {"setting", "get", "StereoFocalDistance"},
        {"gamma", "0"},
        {"timing", "0"},
        {"modes", "1"},
        {"sensor", "show", "0"},
        {"device", "show"},
        {"show", "gamma"}};
    // Each argument list is taken by value because "--json" is added to it.
    for (std::vector<std::string> args : reports) {
        args.push_back("--json");
        const ProcessResult result = runKtsim(args);
        ASSERT_EQ(result.exitCode, kOk) << args[0] << ": " << result.err;
        // accept() only says whether the text is JSON and does not throw, so a bad report fails
        // its own check and the loop goes on to the next one.
        EXPECT_TRUE(nlohmann::json::accept(result.out)) << args[0] << ": " << result.out;
    }
    // Being JSON is not enough: the value has to be the interval that the client set above.
    const nlohmann::json driverGet =
        nlohmann::json::parse(runKtsim({"driver", "get", "0", "swapInterval", "--json"}).out);
    EXPECT_EQ(driverGet["words"][0], 2);
    const ProcessResult trace = runKtsim({"trace", "show", "--json"});
    std::istringstream lines(trace.out);
    std::string line;
    // The trace is not one document but one JSON value a line, so each line is checked by itself.
    while (std::getline(lines, line))
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

// A damaged line of the trace is told, never passed on as if it were JSON.
TEST(KtsimTool, ADamagedTraceLineIsReportedNotCopied) {
    SimHome home;
    ASSERT_EQ(runKtsim({"trace", "on"}).exitCode, kOk);
    DriverClient driver;
    driver.board(BoardSubfunction::SetSwapInterval, {5}, 0);
    {
        // The stream lives in its own block so that it is flushed and closed before the driver
        // adds its next record.
        std::ofstream file(home.file("trace.jsonl"), std::ios::app);
        // The first line is a record cut short. The other two are valid JSON but an array and a
        // string, so being JSON does not make a line a record.
        file << "{\"kind\":\"escape\",\"pid\":1,\"dev\n[1,2]\n\"text\"\n";
    }
    driver.board(BoardSubfunction::SetSwapInterval, {6}, 0);
    // Both views are held to the same rule: the two good records are printed, the three damaged
    // lines are named by number, and the command still ends as failed.
    for (const char* view : {"--json", ""}) {
        std::vector<std::string> args{"trace", "show"};
        // The empty entry stands for the plain view and adds no argument, since an empty string
        // would itself be an argument.
        if (*view != '\0')
            args.push_back(view);
        const ProcessResult result = runKtsim(args);
        EXPECT_EQ(result.exitCode, kFailed) << view;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
        EXPECT_FALSE(contains(result.out, "\"pid\":1,")) << result.out;
        for (const char* number : {"line 2 ", "line 3 ", "line 4 "})
            EXPECT_TRUE(contains(result.err, number)) << result.err;
        EXPECT_TRUE(contains(result.err, "3 damaged lines left out")) << result.err;
    }
}

TEST(KtsimTool, InitMakesAMachineAndRefusesToReplaceOne) {
    SimHome home;
    // Without --force an existing machine is kept. The command line is correct, so this is a
    // failure and not wrong usage.
    ProcessResult result = runKtsim({"init", "--preset", "710q-128"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "a machine exists already")) << result.err;

    result = runKtsim({"init", "--preset", "710q-128", "--force"});
    EXPECT_EQ(result.exitCode, kOk) << result.err;
    // The client is opened after the machine was replaced, so it asks the new one for its device
    // id.
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0), 0x504u);

    // An unknown preset is wrong usage even with --force.
    result = runKtsim({"init", "--preset", "910x", "--force"});
    EXPECT_EQ(result.exitCode, kUsage);
    EXPECT_TRUE(contains(result.err, "unknown preset '910x'"));
}

TEST(KtsimTool, InitResetsTheDriverState) {
    SimHome home;
    // The client is opened before the machine is made again and is used afterwards, so a program
    // already running must see the reset too.
    DriverClient driver;
    driver.board(BoardSubfunction::SetSwapInterval, {9}, 0);
    ASSERT_EQ(runKtsim({"init", "--preset", "720q", "--force"}).exitCode, kOk);
    // The swap interval is back at its power-on value 1, not the 9 that was set before.
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetSwapInterval, {}, 4).out, 0), 1u);
}

TEST(KtsimTool, PresetsListsEveryMachine) {
    SimHome home;
    const ProcessResult result = runKtsim({"presets"});
    EXPECT_EQ(result.exitCode, kOk);
    for (const char* preset : {"710d-64", "710q-128", "720q", "725q", "radeon-9800pro",
                               "stock-before-board", "no-board"})
        EXPECT_TRUE(contains(result.out, preset)) << preset;
}

TEST(KtsimTool, ShowJsonHoldsTheMachineAndItsDriverDecoded) {
    SimHome home("725d");
    DriverClient driver;
    // Puts values into the driver that differ from the power-on ones, so the checks below cannot
    // pass on defaults.
    driver.board(BoardSubfunction::SetGenlockMode, {2}, 0);
    driver.board(BoardSubfunction::UnusedSet17, {77}, 0);
    driver.board(BoardSubfunction::Unused15, {}, 0);
    // The fault is on while the tool runs, so showing the machine must not depend on a path that
    // ends in a NUL.
    home.setFault("path-no-nul");
    // The option is understood before the command as well as after it.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", "--json"}, {"--json", "show"}}) {
        const ProcessResult result = runKtsim(args);
        ASSERT_EQ(result.exitCode, kOk) << result.err;
        const nlohmann::json shown = nlohmann::json::parse(result.out);
        EXPECT_EQ(shown["home"], home.path());
        EXPECT_EQ(shown["machine"]["preset"], "725d");
        const nlohmann::json& display = shown["displays"][0];
        EXPECT_EQ(display["deviceName"], "\\\\.\\DISPLAY1");
        EXPECT_EQ(display["deviceId"], 0x509); // a number, not "0x509"
        EXPECT_EQ(display["chips"], 2);
        const nlohmann::json& board = display["board"];
        EXPECT_EQ(board["sync"]["genlockMode"]["value"], 2);
        EXPECT_EQ(board["timing"]["pixelClockKhz"], 162000); // a 725d starts at 1600x1200
        EXPECT_EQ(board["timing"]["hDisplay"], 1600);
        EXPECT_EQ(board["gamma"][0]["values"][0], 1.0);
        EXPECT_EQ(board["sensors"].size(), 2u);
        // One of these requests stores its argument and the other counts its calls. Showing the
        // machine sends neither, so the count is still 1 in the second round.
        EXPECT_EQ(board["unusedSubfunctions"]["subfunction17Value"], 77);
        EXPECT_EQ(board["unusedSubfunctions"]["subfunction15Calls"], 1);
        EXPECT_EQ(shown["faults"][0], "path-no-nul");
    }
}

// The summary people read: short, hex ids, what is on, the faults.
TEST(KtsimTool, ShowSummarisesTheMachine) {
    SimHome home("720q");
    DriverClient driver;
    // The switch and the width are two separate requests, which the summary joins into one phrase.
    driver.board(BoardSubfunction::SetVideoOverlapEnable, {1}, 0);
    driver.board(BoardSubfunction::SetVideoOverlapPixels, {16}, 0);
    // This comes after the client is opened, because its constructor throws when no display is
    // found. The summary still describes the display although programs can no longer find it.
    home.setFault("no-adapters");
    const ProcessResult result = runKtsim({"show"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    EXPECT_TRUE(contains(result.out, "machine '720q' in " + home.path())) << result.out;
    EXPECT_TRUE(contains(result.out, "Vantix 720q (board), id 0x508, 4 chips, driver 6.14.10.6543"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "switched on: video overlap of 16 pixels")) << result.out;
    EXPECT_TRUE(contains(result.out, "faults:\n  no-adapters\n")) << result.out;
    // Keeps the summary to at most 14 lines, faults included.
    EXPECT_LT(std::count(result.out.begin(), result.out.end(), '\n'), 15) << result.out;
}

TEST(KtsimTool, ShowSectionNarrowsEitherView) {
    SimHome home("720q");
    DriverClient driver;
    // Sets the mode to 0, which differs from the power-on value 1, so the section has to show live
    // state.
    driver.board(BoardSubfunction::SetGenlockMode, {0}, 0);
    ProcessResult result = runKtsim({"show", "sync"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    EXPECT_TRUE(contains(result.out, "genlockMode: slave (0)")) << result.out;
    // A section is printed alone, without the heading line that the whole summary starts with.
    EXPECT_FALSE(contains(result.out, "machine '720q'")) << result.out;

    result = runKtsim({"show", "sync", "--json"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json sync = nlohmann::json::parse(result.out);
    // A display section is an array with one entry per display, and the section sits inside the
    // entry under its own name. The machine section below is a plain object, because there is only
    // one machine.
    EXPECT_EQ(sync[0]["sync"]["genlockMode"]["name"], "slave");
    result = runKtsim({"show", "machine", "--json"});
    EXPECT_EQ(nlohmann::json::parse(result.out)["preset"], "720q");

    // The message lists the sections that exist, so the user need not look up the help.
    result = runKtsim({"show", "everything"});
    EXPECT_EQ(result.exitCode, kUsage);
    EXPECT_TRUE(contains(result.err, "unknown section 'everything' (machine, displays, sync"))
        << result.err;
}

TEST(KtsimTool, ShowNamesTheSynchronisationState) {
    SimHome home("720q");
    DriverClient driver;
    driver.board(BoardSubfunction::SetGenlockMode, {2}, 0);
    driver.board(BoardSubfunction::SetSyncMode, {1}, 0);
    // The first word chooses the output and 1 is the second one, so the delay of 40 is shown as
    // "secondary".
    driver.board(BoardSubfunction::SetVideoDelay, {1, 40}, 0);
    // Requests are made of unsigned words, so -3 travels as 0xFFFFFFFD. The tool has to show it as
    // the signed number again.
    driver.direct(DirectEscape::SetMasterDCMsAnalog, {uint32_t(-3)}, 0);
    // The same reset is sent twice because the state keeps the last operation together with how
    // often it was made.
    driver.direct(DirectEscape::ResetSlaveFifo, {}, 4);
    driver.direct(DirectEscape::ResetSlaveFifo, {}, 4);
    const ProcessResult result = runKtsim({"show", "--json"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json sync = nlohmann::json::parse(result.out)["displays"][0]["board"]["sync"];
    EXPECT_EQ(sync["genlockMode"]["value"], 2);
    EXPECT_EQ(sync["genlockMode"]["name"], "slave external");
    EXPECT_EQ(sync["syncMode"]["name"], "composite");
    EXPECT_EQ(sync["videoDelay"]["secondary"], 40);
    EXPECT_EQ(sync["lastDcmOperation"]["operation"], "set master DCMs analog");
    EXPECT_EQ(sync["lastDcmOperation"]["value"], -3);
    EXPECT_EQ(sync["lastFifoOperation"]["operation"], "reset slave FIFO");
    EXPECT_EQ(sync["lastFifoOperation"]["count"], 2);
    EXPECT_TRUE(sync.contains("swapInterval") && sync.contains("chanlockMode") &&
                sync.contains("genlockMethod") && sync.contains("swapTimeout"));
}

TEST(KtsimTool, RegistryValuesRoundTrip) {
    SimHome home;
    // Neither Vendor nor App has to exist beforehand: setting a value makes the keys on the way to
    // it.
    EXPECT_EQ(runKtsim({"reg", "set", "SOFTWARE\\Vendor\\App", "Count", "dword", "0x2a"}).exitCode,
              kOk);
    EXPECT_EQ(runKtsim({"reg", "set", "SOFTWARE\\Vendor\\App", "Name", "sz", "sim"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"reg", "set", "SOFTWARE\\Vendor\\App", "Blob", "binary", "de ad"}).exitCode,
              kOk);

    // Key and value names are found whatever their case. The number was set in hex and is printed
    // in both hex and decimal.
    ProcessResult result = runKtsim({"reg", "get", "software\\vendor\\app", "count"});
    EXPECT_EQ(result.exitCode, kOk);
    EXPECT_EQ(result.out, "REG_DWORD 0x0000002a (42)\n");

    result = runKtsim({"reg", "list", "SOFTWARE\\Vendor"});
    EXPECT_EQ(result.exitCode, kOk);
    // Comparing the whole output shows that a listing holds only the direct children: App is
    // there, but not the values inside it.
    EXPECT_EQ(result.out, "key    App\n");
    result = runKtsim({"reg", "list", "SOFTWARE\\Vendor\\App"});
    EXPECT_TRUE(contains(result.out, "value  Name  REG_SZ  sim\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "value  Blob  REG_BINARY  de ad\n")) << result.out;

    // The library sees what the tool set.
    kt::platform::RegistryKey key = nullptr;
    ASSERT_EQ(kt::platform::ports().registry->openKey("SOFTWARE\\Vendor\\App",
                                                      kt::platform::reg::kKeyRead, &key),
              0);
    // The size goes in as the room in the buffer, here the four bytes of a DWORD.
    uint32_t value = 0, size = 4;
    EXPECT_EQ(kt::platform::ports().registry->queryValue(key, "Count", nullptr, &value, &size), 0);
    EXPECT_EQ(value, 42u);
    kt::platform::ports().registry->closeKey(key);

    EXPECT_EQ(runKtsim({"reg", "delete", "SOFTWARE\\Vendor\\App", "Count"}).exitCode, kOk);
    result = runKtsim({"reg", "get", "SOFTWARE\\Vendor\\App", "Count"});
    // A value that is not there is a failure and not wrong usage, since the command itself was
    // well formed.
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "not found")) << result.err;
}

TEST(KtsimTool, FaultsAreSwitchedListedAndCleared) {
    SimHome home;
    // Opened before the tool switches anything, so the checks show that a fault set by another
    // process reaches a running program.
    DriverClient driver;
    EXPECT_EQ(runKtsim({"fault", "on", "escape=0x6000060:0x80000009:fail"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"fault", "on", "registry=readonly"}).exitCode, kOk);
    EXPECT_EQ(driver.board(BoardSubfunction::GetDeviceId, {}, 4).ret, 0);
    // Faults are listed one a line, in the order in which they were switched on.
    EXPECT_EQ(runKtsim({"fault", "list"}).out,
              "escape=0x6000060:0x80000009:fail\nregistry=readonly\n");

    EXPECT_EQ(runKtsim({"fault", "off", "escape=0x6000060:0x80000009:fail"}).exitCode, kOk);
    // Taking one fault off leaves the other on and makes the driver answer again at once.
    EXPECT_NE(driver.board(BoardSubfunction::GetDeviceId, {}, 4).ret, 0);
    // Switching off a fault that is not on is told as a failure, so that a mistyped spec does not
    // pass unnoticed.
    const ProcessResult notOn = runKtsim({"fault", "off", "no-adapters"});
    EXPECT_EQ(notOn.exitCode, kFailed);
    EXPECT_TRUE(contains(notOn.err, "fault no-adapters is not on"));

    EXPECT_EQ(runKtsim({"fault", "clear"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"fault", "list"}).out, "");
}

TEST(KtsimTool, TraceShowsWhatTheLibrarySent) {
    SimHome home;
    EXPECT_EQ(runKtsim({"trace", "on"}).exitCode, kOk);
    DriverClient driver;
    driver.board(BoardSubfunction::SetSwapInterval, {5}, 0);
    ProcessResult result = runKtsim({"trace", "show"});
    EXPECT_EQ(result.exitCode, kOk);
    // The input bytes are the request's three words in little-endian order: 0c000000 is the length
    // 12 (8 plus one argument of 4), 0d000080 is 0x8000000D and 05000000 is the interval 5.
    EXPECT_TRUE(contains(result.out, " \\\\.\\DISPLAY1 escape 0x6000060:0x8000000D in "
                                     "0c0000000d00008005000000 out[0]  -> 1\n"))
        << result.out;
    result = runKtsim({"trace", "show", "--json"});
    // Parsing the whole output as one document works only because exactly one request was traced.
    const nlohmann::json record = nlohmann::json::parse(result.out);
    EXPECT_EQ(record["subfunction"], wireValue(BoardSubfunction::SetSwapInterval));
    EXPECT_EQ(record["result"], 1);
    // "2026-12-15T07:40:01.250000Z": UTC, to the microsecond.
    const std::string time = record["time"];
    // Ten characters of date, the T, eight of time, the point, six digits and the Z make 27, which
    // puts the three marks at positions 10, 19 and 26.
    EXPECT_EQ(time.size(), 27u) << time;
    EXPECT_EQ(time.substr(10, 1) + time.substr(19, 1) + time.substr(26), "T.Z") << time;

    EXPECT_EQ(runKtsim({"trace", "off"}).exitCode, kOk);
    driver.board(BoardSubfunction::SetSwapInterval, {6}, 0);
    // The request sent with tracing off adds nothing, while the record made earlier stays until
    // the trace is cleared.
    EXPECT_EQ(home.escapes().size(), 1u);
    EXPECT_EQ(runKtsim({"trace", "clear"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"trace", "show"}).out, "");
}

TEST(KtsimTool, DriverValuesAndSensorReadingsCanBeSet) {
    SimHome home("board-before-stock");
    // A device can be named as DISPLAY1, by its index, or by its full name with the leading
    // backslashes. The commands below use the other two forms.
    EXPECT_EQ(runKtsim({"driver", "set", "DISPLAY1", "verticalSyncAlignStatus", "7"}).exitCode,
              kOk);
    DriverClient driver;
    // The value set by the tool comes back as the driver's own answer, so tool and driver work on
    // the same state.
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::VerticalSyncAlign, {}, 4).out, 0), 7u);
    EXPECT_EQ(runKtsim({"driver", "get", "0", "spatialTile"}).out, "0x0 0x0 0x0 0x0\n");

    ProcessResult result = runKtsim({"driver", "set", "0", "spatialTile", "1"});
    // A wrong number of words is wrong usage, but a device that this machine lacks is a failure,
    // since only the machine can tell.
    EXPECT_EQ(result.exitCode, kUsage);
    EXPECT_TRUE(contains(result.err, "holds 4 words, not 1"));
    result = runKtsim({"driver", "get", "\\\\.\\DISPLAY7", "genlockMode"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "no device named"));

    EXPECT_EQ(runKtsim({"sensor", "set", "0", "0", "100", "1", "255", "135", "100", "200", "0", "0",
                        "50", "200"})
                  .exitCode,
              kOk);
    // The ten bytes come back in the order in which they were given, with no conversion.
    EXPECT_EQ(driver.board(BoardSubfunction::GetSensorBlock, {0}, 10).out,
              (kt::test::Bytes{100, 1, 255, 135, 100, 200, 0, 0, 50, 200}));
    // 256 is the first number that no longer fits a byte, and it is refused rather than cut down
    // to 0.
    EXPECT_EQ(
        runKtsim({"sensor", "set", "0", "0", "256", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
            .exitCode,
        kUsage);
}

TEST(KtsimTool, TheHomeOptionNamesAnotherHome) {
    SimHome home;
    // A second home with another preset, so that an answer of 720d would show that the option was
    // ignored.
    SimHome other("720d");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--home", home.path(), "show", "--json"},
                                               {"--home=" + home.path(), "show", "--json"}}) {
        const ProcessResult result = runKtsim(args);
        ASSERT_EQ(result.exitCode, kOk);
        EXPECT_EQ(nlohmann::json::parse(result.out)["machine"]["preset"], "720q");
    }
}

// --- the display views ------------------------------------------------------------

TEST(KtsimDisplayViews, GammaSummaryCsvAndJson) {
    SimHome home("720q");
    DriverClient driver;
    // Requests carry words only, so the gamma value is sent as the bit pattern of the float.
    const uint32_t gamma22 = kt::test::floatBits(2.2f);
    // Sets the three colours of output 1 only, so the summary and the JSON can be checked for
    // mixing up the outputs.
    driver.board(BoardSubfunction::SetGammaValues, {1, gamma22, gamma22, gamma22}, 0);

    ProcessResult result = runKtsim({"gamma", "0"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    EXPECT_TRUE(contains(result.out, "output 1: 1024 entries, gamma 2.2 2.2 2.2")) << result.out;
    // The gamma value does not bend the ramp: its last entry is still 1023, as in a straight ramp.
    EXPECT_TRUE(contains(result.out, "[1023] 1023")) << result.out;

    result = runKtsim({"gamma", "DISPLAY1", "--csv"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    // One heading line and 1024 rows for each of the two outputs, 2049 lines in all.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + 2 * 1024);
    EXPECT_TRUE(contains(result.out, "output,index,red,green,blue\n0,0,0,0,0\n0,1,1,1,1\n"));
    EXPECT_TRUE(contains(result.out, "\n1,1023,1023,1023,1023\n"));

    result = runKtsim({"gamma", "0", "--json", "--entries"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    // 2.2f widened to a double is about 2.20000005 and would not equal 2.2, so the tool has to
    // write the shortest decimal that stands for the float.
    EXPECT_EQ(json["outputs"][1]["values"][0], 2.2); // the float as people write it
    EXPECT_EQ(json["outputs"][0]["ramp"]["green"].size(), 1024u);
    EXPECT_EQ(json["outputs"][0]["ramp"]["green"][512], 512);
    EXPECT_EQ(runKtsim({"gamma", "0", "--csv", "--json"}).exitCode, kUsage);
}

TEST(KtsimDisplayViews, TimingWithItsRefresh) {
    SimHome home("720q");
    ProcessResult result = runKtsim({"timing", "0", "--json"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["pixelClockKhz"], 108000);
    EXPECT_EQ(json["hTotal"], 1688);
    EXPECT_EQ(json["vRefresh"], 60);
    // 108000 kHz over 1688 clocks a line makes about 63981 lines a second, and with 1066 lines a
    // frame that is 60.02 Hz. The vRefresh field holds only the whole number 60.
    EXPECT_NEAR(json["refreshHz"].get<double>(), 60.02, 0.005);

    result = runKtsim({"timing", "0"});
    EXPECT_TRUE(
        contains(result.out, "1280 x 1024, pixel clock 108000 kHz, 60.020 Hz (vRefresh 60)"))
        << result.out;

    // The later home is the one the tool now runs against. Its display has no board timing to
    // report, so a correct command ends as failed and not as wrong usage.
    SimHome stock("radeon-9800pro");
    EXPECT_EQ(runKtsim({"timing", "0"}).exitCode, kFailed);
}

TEST(KtsimDisplayViews, ModesMarkTheCurrentOne) {
    SimHome home("725q");
    const ProcessResult result = runKtsim({"modes", "0"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    // The star marks the current mode in the list. The row is matched whole, with its index, so a
    // star on another mode would not pass.
    EXPECT_TRUE(contains(result.out, "*  8   1600 x 1200   60 Hz  32 bits")) << result.out;
    EXPECT_TRUE(contains(result.out, "current: 1600 x 1200, 60 Hz, 32 bits, at (0, 0)"));
}

TEST(KtsimDisplayViews, SensorsInDegreesAndRpm) {
    SimHome home("720q");
    // Pins set 1 and leaves set 0 as it was, so one report shows both kinds.
    ASSERT_EQ(runKtsim({"sensor", "set", "0", "1", "100", "90", "135", "255", "100", "200", "50",
                        "0", "100", "100"})
                  .exitCode,
              kOk);
    const ProcessResult result = runKtsim({"sensor", "show", "0", "--json"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    const nlohmann::json& pinned = json["sets"][1];
    EXPECT_EQ(pinned["pinned"], true);
    EXPECT_DOUBLE_EQ(pinned["fpgaC"].get<double>(), 65.066);
    // The LM80 byte counts half degrees: 90 reads as 45.0.
    EXPECT_DOUBLE_EQ(pinned["lm80C"].get<double>(), 45.0);
    EXPECT_EQ(pinned["fanRpm"][0], 2354);
    // The two fan bytes are 135 and 255, and the larger byte gives the lower speed.
    EXPECT_EQ(pinned["fanRpm"][1], 1);
    EXPECT_NEAR(pinned["packageC"][1].get<double>(), 33.4088, 5e-5);
    EXPECT_NEAR(pinned["boardC"][0].get<double>(), 94.3612, 5e-5);
    // The board byte for the second reading is 0 and is shown as exactly 0.0, whereas the 50
    // beside it reads as 94.3612 degrees.
    EXPECT_EQ(pinned["boardC"][1], 0.0);
    EXPECT_EQ(json["sets"][0]["pinned"], false);
    // Nobody set this reading, so it comes from the simulation's own model and only a plausible
    // range is checked.
    const double modelled = json["sets"][0]["fpgaC"].get<double>();
    EXPECT_TRUE(modelled > 15.0 && modelled < 90.0) << modelled;

    // The text view rounds to one decimal, so 65.066 is printed as 65.1.
    EXPECT_TRUE(contains(runKtsim({"sensor", "show", "0"}).out,
                         "set 1 (pinned): FPGA 65.1 C, LM80 45.0 C"));
}

} // namespace
