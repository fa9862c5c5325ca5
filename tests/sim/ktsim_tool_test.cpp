// The ktsim tool, run as its own process against the test's home.
#include "driver_client.h"
#include "sim_home.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using kt::test::DriverClient;
using kt::test::ProcessResult;
using kt::test::runKtsim;
using kt::test::SimHome;
using kt::test::wordAt;

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(KtsimTool, HelpListsTheCommands) {
    SimHome home;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"-h"}}) {
        const ProcessResult result = runKtsim(args);
        EXPECT_EQ(result.exitCode, kOk);
        for (const char* command : {"init", "presets", "show", "reg", "fault", "trace", "driver"})
            EXPECT_TRUE(contains(result.out, std::string("  ") + command)) << command;
    }
}

TEST(KtsimTool, EachCommandHasItsOwnHelp) {
    SimHome home;
    const ProcessResult viaHelp = runKtsim({"help", "fault"});
    const ProcessResult viaFlag = runKtsim({"fault", "--help"});
    EXPECT_EQ(viaHelp.exitCode, kOk);
    EXPECT_EQ(viaHelp.out, viaFlag.out);
    EXPECT_TRUE(contains(viaHelp.out, "usage: ktsim fault on SPEC"));
    EXPECT_TRUE(contains(viaHelp.out, "escape=CODE[:SUB]:fail"));
}

TEST(KtsimTool, WrongUsageExitsWithTwo) {
    SimHome home;
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "usage: ktsim"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"init"}, "--preset NAME is required"},
        {{"reg", "get", "SOFTWARE"}, "reg get takes PATH NAME"},
        {{"reg", "set", "SOFTWARE", "X", "qword", "1"}, "unknown value type 'qword'"},
        {{"reg", "set", "SOFTWARE", "X", "dword", "twelve"}, "is not a REG_DWORD value"},
        {{"fault", "on", "escape=0x1234:fail"}, "unknown escape code"},
        {{"trace", "sideways"}, "expected on, off, show [--json] or clear"},
        {{"help", "nothing"}, "unknown command 'nothing'"},
    };
    for (const auto& [args, message] : cases) {
        const ProcessResult result = runKtsim(args);
        EXPECT_EQ(result.exitCode, kUsage) << message;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
}

TEST(KtsimTool, InitMakesAMachineAndRefusesToReplaceOne) {
    SimHome home;
    ProcessResult result = runKtsim({"init", "--preset", "710q-128"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "a machine exists already")) << result.err;

    result = runKtsim({"init", "--preset", "710q-128", "--force"});
    EXPECT_EQ(result.exitCode, kOk) << result.err;
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(0x80000009, {}, 4).out, 0), 0x504u);

    result = runKtsim({"init", "--preset", "910x", "--force"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "unknown preset '910x'"));
}

TEST(KtsimTool, InitResetsTheDriverState) {
    SimHome home;
    DriverClient driver;
    driver.board(0x8000000D, {9}, 0);
    ASSERT_EQ(runKtsim({"init", "--preset", "720q", "--force"}).exitCode, kOk);
    EXPECT_EQ(wordAt(driver.board(0x8000000E, {}, 4).out, 0), 1u);
}

TEST(KtsimTool, PresetsListsEveryMachine) {
    SimHome home;
    const ProcessResult result = runKtsim({"presets"});
    EXPECT_EQ(result.exitCode, kOk);
    for (const char* preset : {"710d-64", "710q-128", "720q", "725q", "radeon-9800pro",
                               "stock-before-board", "no-board"})
        EXPECT_TRUE(contains(result.out, preset)) << preset;
}

TEST(KtsimTool, ShowPrintsTheMachineAndItsDriverAsJson) {
    SimHome home("725d");
    DriverClient driver;
    driver.board(0x8000000B, {2}, 0);
    home.setFault("path-no-nul");
    const ProcessResult result = runKtsim({"show"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json shown = nlohmann::json::parse(result.out);
    EXPECT_EQ(shown["home"], home.path());
    EXPECT_EQ(shown["machine"]["devices"][0]["deviceId"], "0x509");
    EXPECT_EQ(shown["machine"]["devices"][0]["chips"], 2);
    const nlohmann::json& board = shown["driver"]["devices"][0];
    EXPECT_EQ(board["deviceName"], "\\\\.\\DISPLAY1");
    EXPECT_EQ(board["state"]["genlockMode"], 2);
    EXPECT_EQ(board["state"]["currentTiming"][0], 162000); // a 725d starts at 1600x1200
    EXPECT_EQ(board["state"]["sensorBlocks"].size(), 2u);
    EXPECT_EQ(shown["driver"]["switches"]["faults"][0], "path-no-nul");
}

TEST(KtsimTool, ShowNamesTheSynchronisationState) {
    SimHome home("720q");
    DriverClient driver;
    driver.board(0x8000000B, {2}, 0);
    driver.board(0x80000023, {1}, 0);
    driver.board(0x80000011, {1, 40}, 0);
    driver.direct(0x600003C, {uint32_t(-3)}, 0);
    driver.direct(0x6000045, {}, 4);
    driver.direct(0x6000045, {}, 4);
    const ProcessResult result = runKtsim({"show"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json sync = nlohmann::json::parse(result.out)["driver"]["devices"][0]["sync"];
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
    EXPECT_EQ(runKtsim({"reg", "set", "SOFTWARE\\Vendor\\App", "Count", "dword", "0x2a"}).exitCode,
              kOk);
    EXPECT_EQ(runKtsim({"reg", "set", "SOFTWARE\\Vendor\\App", "Name", "sz", "sim"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"reg", "set", "SOFTWARE\\Vendor\\App", "Blob", "binary", "de ad"}).exitCode,
              kOk);

    ProcessResult result = runKtsim({"reg", "get", "software\\vendor\\app", "count"});
    EXPECT_EQ(result.exitCode, kOk);
    EXPECT_EQ(result.out, "REG_DWORD 0x0000002a (42)\n");

    result = runKtsim({"reg", "list", "SOFTWARE\\Vendor"});
    EXPECT_EQ(result.exitCode, kOk);
    EXPECT_EQ(result.out, "key    App\n");
    result = runKtsim({"reg", "list", "SOFTWARE\\Vendor\\App"});
    EXPECT_TRUE(contains(result.out, "value  Name  REG_SZ  sim\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "value  Blob  REG_BINARY  de ad\n")) << result.out;

    // The library sees what the tool set.
    kt::platform::RegistryKey key = nullptr;
    ASSERT_EQ(kt::platform::ports().registry->openKey("SOFTWARE\\Vendor\\App",
                                                      kt::platform::reg::kKeyRead, &key),
              0);
    uint32_t value = 0, size = 4;
    EXPECT_EQ(kt::platform::ports().registry->queryValue(key, "Count", nullptr, &value, &size), 0);
    EXPECT_EQ(value, 42u);
    kt::platform::ports().registry->closeKey(key);

    EXPECT_EQ(runKtsim({"reg", "delete", "SOFTWARE\\Vendor\\App", "Count"}).exitCode, kOk);
    result = runKtsim({"reg", "get", "SOFTWARE\\Vendor\\App", "Count"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "not found")) << result.err;
}

TEST(KtsimTool, FaultsAreSwitchedListedAndCleared) {
    SimHome home;
    DriverClient driver;
    EXPECT_EQ(runKtsim({"fault", "on", "escape=0x6000060:0x80000009:fail"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"fault", "on", "registry=readonly"}).exitCode, kOk);
    EXPECT_EQ(driver.board(0x80000009, {}, 4).ret, 0);
    EXPECT_EQ(runKtsim({"fault", "list"}).out,
              "escape=0x6000060:0x80000009:fail\nregistry=readonly\n");

    EXPECT_EQ(runKtsim({"fault", "off", "escape=0x6000060:0x80000009:fail"}).exitCode, kOk);
    EXPECT_NE(driver.board(0x80000009, {}, 4).ret, 0);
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
    driver.board(0x8000000D, {5}, 0);
    ProcessResult result = runKtsim({"trace", "show"});
    EXPECT_EQ(result.exitCode, kOk);
    EXPECT_EQ(result.out, "\\\\.\\DISPLAY1 escape 0x6000060:0x8000000D in 0c0000000d00008005000000 "
                          "out[0]  -> 1\n");
    result = runKtsim({"trace", "show", "--json"});
    EXPECT_EQ(nlohmann::json::parse(result.out)["sub"], 0x8000000D);

    EXPECT_EQ(runKtsim({"trace", "off"}).exitCode, kOk);
    driver.board(0x8000000D, {6}, 0);
    EXPECT_EQ(home.escapes().size(), 1u);
    EXPECT_EQ(runKtsim({"trace", "clear"}).exitCode, kOk);
    EXPECT_EQ(runKtsim({"trace", "show"}).out, "");
}

TEST(KtsimTool, DriverValuesAndSensorReadingsCanBeSet) {
    SimHome home("board-before-stock");
    EXPECT_EQ(runKtsim({"driver", "set", "DISPLAY1", "vsyncAlignStatus", "7"}).exitCode, kOk);
    DriverClient driver;
    EXPECT_EQ(wordAt(driver.board(0x80000039, {}, 4).out, 0), 7u);
    EXPECT_EQ(runKtsim({"driver", "get", "0", "spatialTile"}).out, "0x0 0x0 0x0 0x0\n");

    ProcessResult result = runKtsim({"driver", "set", "0", "spatialTile", "1"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "holds 4 words, not 1"));
    result = runKtsim({"driver", "get", "\\\\.\\DISPLAY7", "genlockMode"});
    EXPECT_EQ(result.exitCode, kFailed);
    EXPECT_TRUE(contains(result.err, "no device named"));

    EXPECT_EQ(runKtsim({"sensor", "set", "0", "0", "100", "1", "255", "135", "100", "200", "0", "0",
                        "50", "200"})
                  .exitCode,
              kOk);
    EXPECT_EQ(driver.board(0x8000003B, {0}, 10).out,
              (kt::test::Bytes{100, 1, 255, 135, 100, 200, 0, 0, 50, 200}));
    EXPECT_EQ(
        runKtsim({"sensor", "set", "0", "0", "256", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
            .exitCode,
        kUsage);
}

TEST(KtsimTool, TheHomeOptionNamesAnotherHome) {
    SimHome home;
    SimHome other("720d");
    const ProcessResult result = runKtsim({"--home", home.path(), "show"});
    ASSERT_EQ(result.exitCode, kOk);
    EXPECT_EQ(nlohmann::json::parse(result.out)["machine"]["preset"], "720q");
}

// --- the display views ------------------------------------------------------------

TEST(KtsimDisplayViews, GammaSummaryCsvAndJson) {
    SimHome home("720q");
    DriverClient driver;
    const uint32_t gamma22 = kt::test::floatBits(2.2f);
    driver.board(0x80000001, {1, gamma22, gamma22, gamma22}, 0);

    ProcessResult result = runKtsim({"gamma", "0"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    EXPECT_TRUE(contains(result.out, "output 1: 1024 entries, gamma 2.2 2.2 2.2")) << result.out;
    EXPECT_TRUE(contains(result.out, "[1023] 1023")) << result.out;

    result = runKtsim({"gamma", "DISPLAY1", "--csv"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + 2 * 1024);
    EXPECT_TRUE(contains(result.out, "output,index,red,green,blue\n0,0,0,0,0\n0,1,1,1,1\n"));
    EXPECT_TRUE(contains(result.out, "\n1,1023,1023,1023,1023\n"));

    result = runKtsim({"gamma", "0", "--json", "--entries"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outputs"][1]["values"][0], 2.2f);
    EXPECT_EQ(json["outputs"][0]["ramp"]["green"].size(), 1024u);
    EXPECT_EQ(json["outputs"][0]["ramp"]["green"][512], 512);
    EXPECT_EQ(runKtsim({"gamma", "0", "--csv", "--json"}).exitCode, kUsage);
}

TEST(KtsimDisplayViews, TimingWithItsRefresh) {
    SimHome home("720q");
    ProcessResult result = runKtsim({"timing", "0", "--json"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["pixelClock"], 108000);
    EXPECT_EQ(json["hTotal"], 1688);
    EXPECT_EQ(json["vRefresh"], 60);
    EXPECT_NEAR(json["refreshHz"].get<double>(), 60.02, 0.005);

    result = runKtsim({"timing", "0"});
    EXPECT_TRUE(
        contains(result.out, "1280 x 1024, pixel clock 108000 kHz, 60.020 Hz (vRefresh 60)"))
        << result.out;

    SimHome stock("radeon-9800pro");
    EXPECT_EQ(runKtsim({"timing", "0"}).exitCode, kFailed);
}

TEST(KtsimDisplayViews, ModesMarkTheCurrentOne) {
    SimHome home("725q");
    const ProcessResult result = runKtsim({"modes", "0"});
    ASSERT_EQ(result.exitCode, kOk) << result.err;
    EXPECT_TRUE(contains(result.out, "*  8   1600 x 1200   60 Hz  32 bits")) << result.out;
    EXPECT_TRUE(contains(result.out, "current: 1600 x 1200, 60 Hz, 32 bits, at (0, 0)"));
}

TEST(KtsimDisplayViews, SensorsInDegreesAndRpm) {
    SimHome home("720q");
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
    EXPECT_DOUBLE_EQ(pinned["lm80C"].get<double>(), 45.0);
    EXPECT_EQ(pinned["fanRpm"][0], 2354);
    EXPECT_EQ(pinned["fanRpm"][1], 1);
    EXPECT_NEAR(pinned["packageC"][1].get<double>(), 33.4088, 5e-5);
    EXPECT_NEAR(pinned["boardC"][0].get<double>(), 94.3612, 5e-5);
    EXPECT_EQ(pinned["boardC"][1], 0.0);
    EXPECT_EQ(json["sets"][0]["pinned"], false);
    const double modelled = json["sets"][0]["fpgaC"].get<double>();
    EXPECT_TRUE(modelled > 15.0 && modelled < 90.0) << modelled;

    EXPECT_TRUE(contains(runKtsim({"sensor", "show", "0"}).out,
                         "set 1 (pinned): FPGA 65.1 C, LM80 45.0 C"));
}

} // namespace
