// The direct board escapes: DCM and FIFO settings and resets, and the LM80
// register files.
#include "driver_client.h"
#include "sim_home.h"

#include <gtest/gtest.h>

namespace {

using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;

constexpr int32_t kSetLm80 = 0x6000046;
constexpr int32_t kGetLm80 = 0x6000047;

struct DcmSetting {
    int32_t code;
    const char* field;
    size_t word;
};

const DcmSetting kDcmSettings[] = {
    {0x600003B, "masterDcmSettings", 0}, {0x600003C, "masterDcmSettings", 1}, {0x600003D, "masterDcmSettings", 2},
    {0x600003E, "masterDcmSettings", 3}, {0x6000040, "slaveDcmSettings", 0},  {0x6000041, "slaveDcmSettings", 1},
    {0x6000042, "slaveDcmSettings", 2},  {0x6000043, "slaveDcmSettings", 3},
};

TEST(DirectEscape, DcmSettingsAreKept) {
    SimHome home;
    DriverClient driver;
    int32_t value = -5;
    for (const DcmSetting& setting : kDcmSettings) {
        SCOPED_TRACE(setting.code);
        EXPECT_NE(driver.direct(setting.code, {uint32_t(value)}, 0).ret, 0);
        EXPECT_EQ(int32_t(home.driverField(setting.field)[setting.word]), value);
        EXPECT_EQ(driver.direct(setting.code, {}, 0).ret, 0);     // the value is missing
        EXPECT_EQ(driver.direct(setting.code, {1, 2}, 0).ret, 0); // too much
        value += 3;
    }
}

TEST(DirectEscape, ResetsAreCounted) {
    SimHome home;
    DriverClient driver;
    const std::pair<int32_t, const char*> resets[] = {{0x600003A, "masterDcmResets"},
                                                      {0x600003F, "slaveDcmResets"},
                                                      {0x6000044, "masterFifoResets"},
                                                      {0x6000045, "slaveFifoResets"}};
    for (const auto& [code, field] : resets) {
        SCOPED_TRACE(field);
        EXPECT_NE(driver.direct(code, {}, 4).ret, 0);
        EXPECT_NE(driver.direct(code, {}, 4).ret, 0);
        EXPECT_EQ(home.driverField(field), (std::vector<uint32_t>{2}));
        EXPECT_EQ(driver.direct(code, {}, 0).ret, 0); // the 4-byte output is part of it
    }
}

TEST(DirectEscape, Lm80RegistersStartFromAPowerOnDump) {
    SimHome home;
    DriverClient driver;
    const kt::test::Answer config = driver.direct(kGetLm80, {0, 0x00, 0}, 4);
    ASSERT_NE(config.ret, 0);
    EXPECT_EQ(wordAt(config.out, 0), 0x01u); // monitoring started
    const uint32_t masterTemp = wordAt(driver.direct(kGetLm80, {0, 0x27, 0}, 4).out, 0);
    const uint32_t slaveTemp = wordAt(driver.direct(kGetLm80, {1, 0x27, 0}, 4).out, 0);
    EXPECT_GT(masterTemp, 20u);
    EXPECT_LT(masterTemp, 90u);
    EXPECT_NE(masterTemp, slaveTemp); // two chips, two register files
}

TEST(DirectEscape, Lm80SetIsReadBackPerChip) {
    SimHome home;
    DriverClient driver;
    ASSERT_NE(driver.direct(kSetLm80, {1, 0x2A, 0xC8}, 0).ret, 0);
    EXPECT_EQ(wordAt(driver.direct(kGetLm80, {1, 0x2A, 0}, 4).out, 0), 0xC8u);
    EXPECT_NE(wordAt(driver.direct(kGetLm80, {0, 0x2A, 0}, 4).out, 0), 0xC8u);
}

TEST(DirectEscape, Lm80AddressesOutOfRangeAreRefused) {
    SimHome home;
    DriverClient driver;
    EXPECT_EQ(driver.direct(kSetLm80, {2, 0x20, 1}, 0).ret, 0);  // no third chip
    EXPECT_EQ(driver.direct(kSetLm80, {0, 0x40, 1}, 0).ret, 0);  // past the register map
    EXPECT_EQ(driver.direct(kGetLm80, {0, 0x20, 5}, 4).ret, 0);  // third word must be 0
    EXPECT_EQ(driver.direct(kGetLm80, {0, 0x20, 0}, 0).ret, 0);  // no room for the value
    EXPECT_EQ(driver.direct(0x6000048, {0, 0x20, 0}, 4).ret, 0); // not a direct escape
}

TEST(DirectEscape, StockAdaptersRefuseThem) {
    SimHome home("radeon-9800pro");
    DriverClient driver;
    EXPECT_EQ(driver.direct(0x600003A, {}, 4).ret, 0);
    EXPECT_EQ(driver.direct(0x600003B, {1}, 0).ret, 0);
    EXPECT_EQ(driver.direct(kGetLm80, {0, 0x27, 0}, 4).ret, 0);
}

} // namespace
