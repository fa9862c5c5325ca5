// The demo's output and exit status: it succeeds only when every query
// answered, and a failed query is reported as a failure, never as a value.
#include "sim_home.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kt::test::SimHome;

struct DemoCase {
    const char* name;
    const char* preset;
    std::function<void(SimHome&)> setUp; // changes to the machine before the demo runs
    int exitCode;
    std::vector<std::string> out;    // texts its standard output holds
    std::vector<std::string> notOut; // texts its standard output must not hold
    std::vector<std::string> err;    // texts its standard error holds
};

// Names the case in test listings, in place of its bytes.
void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << c.name;
}

void nothing(SimHome&) {}

void ktsim(const std::vector<std::string>& args) {
    const auto result = kt::test::runKtsim(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

const DemoCase kCases[] = {
    {"Board",
     "720q",
     nothing,
     0,
     {"model:           Vantix 720q, 256 MB\n", "device id:       0x508\n", "chips:           4\n",
      "driver version:  "},
     {},
     {}},
    {"StockAdapter",
     "radeon-9800pro",
     nothing,
     0,
     {"model:           stock adapter\n", "chips:           1\n",
      "driver version:  not offered by a stock adapter\n"},
     {},
     {}},
    {"DeviceIdFails",
     "720q",
     [](SimHome&) {
         ktsim({"fault", "on", "escape=0x6000060:0x80000009:fail"});
     },
     1,
     {"chips:           4\n"},
     {"device id:"},
     {"zantGetDeviceId failed: ZANT_INVALID_PARAMETER (1)\n", "1 of the queries failed\n"}},
    {"NumChipsFails",
     "720q",
     [](SimHome&) {
         ktsim({"fault", "on", "escape=0x6000060:0x8000000A:fail"});
     },
     1,
     {"device id:       0x508\n"},
     {"chips:"},
     {"zantGetNumChips failed: ZANT_INVALID_PARAMETER (1)\n"}},
    {"DriverVersionShort",
     "720q",
     [](SimHome& home) {
         ktsim({"reg", "set", home.machine().devices.at(0).driverKey, "DriverVersion", "sz",
                "6.14.10"});
     },
     1,
     {"chips:           4\n"},
     {"driver version:"},
     {"zantGetDriverVersion failed: ZANT_DEVICE_NOT_FOUND (3)\n"}},
    {"EveryQueryFails",
     "720q",
     [](SimHome& home) {
         ktsim({"fault", "on", "escape=0x6000060:fail"});
         ktsim({"reg", "delete", home.machine().devices.at(0).driverKey, "DriverVersion"});
     },
     1,
     {"adapter:"},
     {"device id:", "chips:", "driver version:", "gamma output 0:", "video timing:", "sensors set",
      "genlock master:"},
     // the three above, gamma, timing, both sensor sets, the genlock change and
     // the pre-matrix read
     {"zantGetPreMatrix failed: ZANT_INVALID_PARAMETER (1)\n", "9 of the queries failed\n"}},
    {"NoBoard", "no-board", nothing, 1, {}, {"adapter:"}, {"no board or stock adapter found\n"}},
};

class DemoTest : public testing::TestWithParam<DemoCase> {};

TEST_P(DemoTest, ExitStatusAndOutput) {
    const DemoCase& c = GetParam();
    SimHome home(c.preset);
    c.setUp(home);
    const auto result = kt::test::runProgram(KT_ZANT_DEMO_PATH, {});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    for (const std::string& text : c.out)
        EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text << "\n"
                                                            << result.out;
    for (const std::string& text : c.notOut)
        EXPECT_EQ(result.out.find(text), std::string::npos) << "printed: " << text << "\n"
                                                            << result.out;
    for (const std::string& text : c.err)
        EXPECT_NE(result.err.find(text), std::string::npos) << "missing: " << text << "\n"
                                                            << result.err;
    if (c.exitCode == 0) {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, DemoTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DemoCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
