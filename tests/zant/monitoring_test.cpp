// Monitoring: the conversions of the sensor block, the LM80 registers and the
// driver's event file.
#include "kt/zant/context.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::DirectEscape;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::wordBytes;

// Feeds chosen raw bytes to the simulated sensor block and checks the temperatures and fan speeds
// the library makes of them, then the LM80 register calls and the event file dump. Each test works
// on a fresh simulated board with an open context, and valuesFor carries one raw byte through the
// library to a full record. Traced escapes show what is sent to the driver and that a refused
// argument sends nothing. Failure cases start from recognisable values to show that output is left
// alone.
class Monitoring : public testing::Test {
protected:
    // Declared before context_, so the simulated home exists when the context opens and is still
    // there when it closes.
    SimHome home_{"720q"};
    ScopedContext context_;

    // A fatal failure here makes the framework skip the test body, so the tests can use the
    // context without checking it again.
    void SetUp() override { ASSERT_NE(context_.get(), nullptr); }

    // The record for a sensor block in which byte `index` is `raw` and every
    // other byte 0.
    ZantFanTempValues valuesFor(size_t index, uint8_t raw) {
        // Ten bytes, one for each reading. With the others at 0, a value in the wrong field shows
        // up as a 0 where the case expects a number.
        std::vector<uint8_t> block(10, 0);
        block[index] = raw;
        home_.setSensorReading(block);
        ZantFanTempValues values{};
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. On failure the caller gets the zeroed record.
        EXPECT_EQ(zantGetFanTempValues(context_.get(), 0, &values), ZANT_NO_ERROR);
        return values;
    }
};

TEST_F(Monitoring, AZeroBlockGivesAllZeros) {
    ZantFanTempValues values;
    // Filled with a nonzero pattern so that a field the call did not write cannot pass for a zero.
    std::memset(&values, 0xA5, sizeof values);
    home_.setSensorReading(std::vector<uint8_t>(10, 0));
    ASSERT_EQ(zantGetFanTempValues(context_.get(), 0, &values), ZANT_NO_ERROR);
    for (double temperature :
         {values.FPGATemp, values.LM80Temp, values.r0PkgTemp, values.r1PkgTemp, values.r0BrdTemp,
          values.r1BrdTemp, values.r0MemTemp, values.r1MemTemp})
        EXPECT_EQ(temperature, 0.0);
    // A raw 0 has to be handled apart for the fans, since the speed comes from a division by the
    // raw byte.
    EXPECT_EQ(values.r0FanSpeed, 0);
    EXPECT_EQ(values.r1FanSpeed, 0);
}

struct TemperatureCase {
    size_t byte;
    uint8_t raw;
    // A pointer to the member, so one test body can read whichever field the case is about.
    double ZantFanTempValues::*field;
    double expected;
    double tolerance;
};

class SensorTemperature : public Monitoring, public testing::WithParamInterface<TemperatureCase> {};

TEST_P(SensorTemperature, ConvertsByItsCurve) {
    const TemperatureCase& c = GetParam();
    EXPECT_NEAR(valuesFor(c.byte, c.raw).*c.field, c.expected, c.tolerance);
}

using V = ZantFanTempValues;
// Bytes 0, 6, 7, 8 and 9 share one curve, on which doubling the raw byte lowers the result by
// 29.2952: 50 gives 94.3612, 100 gives 65.066, 200 gives 35.7708. Bytes 4 and 5 use a flatter one,
// with 21.0592 between 100 and 200. Byte 1 counts in halves and is unsigned, so 255 is 127.5 and
// not a negative value; halves are exact in binary, hence the zero tolerance.
INSTANTIATE_TEST_SUITE_P(Examples, SensorTemperature,
                         testing::Values(TemperatureCase{0, 100, &V::FPGATemp, 65.066, 1e-12},
                                         TemperatureCase{0, 200, &V::FPGATemp, 35.7708, 5e-5},
                                         TemperatureCase{0, 50, &V::FPGATemp, 94.3612, 5e-5},
                                         TemperatureCase{4, 100, &V::r0PkgTemp, 54.468, 1e-12},
                                         TemperatureCase{4, 200, &V::r0PkgTemp, 33.4088, 5e-5},
                                         TemperatureCase{5, 200, &V::r1PkgTemp, 33.4088, 5e-5},
                                         TemperatureCase{6, 50, &V::r0BrdTemp, 94.3612, 5e-5},
                                         TemperatureCase{7, 200, &V::r1BrdTemp, 35.7708, 5e-5},
                                         TemperatureCase{8, 100, &V::r0MemTemp, 65.066, 1e-12},
                                         TemperatureCase{9, 50, &V::r1MemTemp, 94.3612, 5e-5},
                                         TemperatureCase{1, 1, &V::LM80Temp, 0.5, 0.0},
                                         TemperatureCase{1, 255, &V::LM80Temp, 127.5, 0.0}));

struct FanCase {
    size_t byte;
    uint8_t raw;
    int32_t ZantFanTempValues::*field;
    int32_t expected;
};

class FanSpeed : public Monitoring, public testing::WithParamInterface<FanCase> {};

TEST_P(FanSpeed, IsTheCountDivisionLessTheOffset) {
    EXPECT_EQ(valuesFor(GetParam().byte, GetParam().raw).*GetParam().field, GetParam().expected);
}

// The examples fit 675000 / raw - 2646 in whole numbers: 135 gives 5000 - 2646 = 2354, 1 gives
// 672354, and 255 gives 2647 after truncation, so 1.
INSTANTIATE_TEST_SUITE_P(Examples, FanSpeed,
                         testing::Values(FanCase{2, 255, &V::r0FanSpeed, 1},
                                         FanCase{2, 135, &V::r0FanSpeed, 2354},
                                         FanCase{2, 1, &V::r0FanSpeed, 672354},
                                         FanCase{3, 135, &V::r1FanSpeed, 2354}));

TEST_F(Monitoring, TheSensorSetTravelsUnchanged) {
    // The reading is stored for set 1, and byte 1 is 2, so LM80Temp must come out as 1.0. The
    // request carries the set number as its last word.
    home_.setSensorReading({100, 2, 3, 4, 100, 6, 7, 8, 9, 10}, 1);
    home_.setTrace(true);
    ZantFanTempValues values{};
    ASSERT_EQ(zantGetFanTempValues(context_.get(), 1, &values), ZANT_NO_ERROR);
    EXPECT_DOUBLE_EQ(values.FPGATemp, 65.066);
    EXPECT_DOUBLE_EQ(values.LM80Temp, 1.0);
    const auto sent = home_.escapes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].in, wordBytes({12, wireValue(BoardSubfunction::GetSensorBlock), 1}));
    // The driver is offered room for exactly the ten sensor bytes.
    EXPECT_EQ(sent[0].outSize, 10);
}

TEST_F(Monitoring, TheThermalModelGivesPlausibleReadings) {
    ZantFanTempValues values{};
    // No reading is set here, so the values come from the simulator itself; the limits are wide
    // because just their plausibility matters.
    ASSERT_EQ(zantGetFanTempValues(context_.get(), 0, &values), ZANT_NO_ERROR);
    for (double temperature : {values.FPGATemp, values.r0PkgTemp, values.r1BrdTemp})
        EXPECT_TRUE(temperature > 15.0 && temperature < 90.0) << temperature;
    EXPECT_GT(values.r0FanSpeed, 500);
    EXPECT_LT(values.r0FanSpeed, 6000);
}

TEST_F(Monitoring, FailureLeavesTheRecord) {
    home_.setFault("escape=0x6000060:0x8000003B:fail");
    ZantFanTempValues values{};
    // Two recognisable values, in fields of different types, show that the library does not write
    // a partial or zeroed record when the escape fails.
    values.FPGATemp = 12.5;
    values.r1FanSpeed = 77;
    EXPECT_EQ(zantGetFanTempValues(context_.get(), 0, &values), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(values.FPGATemp, 12.5);
    EXPECT_EQ(values.r1FanSpeed, 77);
}

TEST_F(Monitoring, Lm80RegistersOfBothChips) {
    home_.setTrace(true);
    // The slave is written and both chips are then read at the same register, so a library that
    // ignored the select would return 0x77 for the master too.
    ASSERT_EQ(zantSetLM80RegValue(context_.get(), ZANT_LM80_SLAVE, 0x2B, 0x77), ZANT_NO_ERROR);
    uint32_t master = 0, slave = 0;
    ASSERT_EQ(zantGetLM80RegValue(context_.get(), ZANT_LM80_MASTER, 0x2B, &master), ZANT_NO_ERROR);
    ASSERT_EQ(zantGetLM80RegValue(context_.get(), ZANT_LM80_SLAVE, 0x2B, &slave), ZANT_NO_ERROR);
    EXPECT_EQ(master, 0x8Cu); // the power-on dump
    EXPECT_EQ(slave, 0x77u);
    const auto sent = home_.escapes();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, wireValue(DirectEscape::SetLM80Register));
    EXPECT_EQ(sent[0].in, wordBytes({1, 0x2B, 0x77}));
    // A write asks for no output, while a read sends 0 as its third word and expects one 32-bit
    // word back.
    EXPECT_EQ(sent[0].outSize, 0);
    EXPECT_EQ(sent[1].code, wireValue(DirectEscape::GetLM80Register));
    EXPECT_EQ(sent[1].in, wordBytes({0, 0x2B, 0}));
    EXPECT_EQ(sent[1].outSize, 4);
}

TEST_F(Monitoring, Lm80SelectAboveOneSendsNothing) {
    home_.setTrace(true);
    uint32_t value = 5;
    EXPECT_EQ(zantSetLM80RegValue(context_.get(), 2, 0x20, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetLM80RegValue(context_.get(), 2, 0x20, &value), ZANT_INVALID_PARAMETER);
    // The empty trace shows that the select is checked before any escape is sent; the out value of
    // 5 is untouched as well.
    EXPECT_TRUE(home_.trace().empty());
    EXPECT_EQ(value, 5u);
}

TEST_F(Monitoring, RefusedLm80AccessIsReported) {
    // Both faults stay in force together: the second call adds to the first, otherwise the write
    // below would succeed.
    home_.setFault("escape=0x6000046:fail");
    home_.setFault("escape=0x6000047:fail");
    uint32_t value = 0;
    EXPECT_EQ(zantSetLM80RegValue(context_.get(), 0, 0x20, 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetLM80RegValue(context_.get(), 0, 0x20, &value), ZANT_INVALID_PARAMETER);
}

TEST_F(Monitoring, EventFileDumpWritesTheDriversFile) {
    ASSERT_EQ(zantSetModeDynamic(context_.get(), 3), ZANT_NO_ERROR);
    ASSERT_EQ(zantDumpEventFile(context_.get()), ZANT_NO_ERROR);
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.file("events/DISPLAY1.log")));
    // The file has been checked by now, so this fault on the dump's subfunction tests just the
    // error result.
    home_.setFault("escape=0x6000060:0x8000003D:fail");
    EXPECT_EQ(zantDumpEventFile(context_.get()), ZANT_INVALID_PARAMETER);
}

TEST(MonitoringOnStock, EveryFunctionIsRefused) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    ZantFanTempValues values{};
    uint32_t value = 0;
    EXPECT_EQ(zantGetFanTempValues(context.get(), 0, &values), ZANT_FUNCTION_NOT_SUPPORTED);
    // The select of 5 is out of range as well, yet the answer is that the function is not
    // supported, so the adapter check comes before the argument check.
    EXPECT_EQ(zantSetLM80RegValue(context.get(), 5, 0, 0), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantGetLM80RegValue(context.get(), 0, 0, &value), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantDumpEventFile(context.get()), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_TRUE(home.trace().empty());
}

} // namespace
