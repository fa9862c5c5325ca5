// The direct board escapes: DCM and FIFO settings and resets, and the LM80
// register files.
#include "driver_client.h"
#include "sim_home.h"

#include "seam/escape_codes.h"

#include <gtest/gtest.h>

namespace {

using kt::platform::escape::DirectEscape;
using kt::platform::escape::wireValue;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;

// Ties an escape to the place its value ends up in. Four escapes share one stored field, each with
// a word of its own.
struct DcmSetting {
    DirectEscape code;
    const char* field;
    size_t word;
};

const DcmSetting kDcmSettings[] = {
    {DirectEscape::SetMasterDCMsInput, "masterDcmSettings", 0},
    {DirectEscape::SetMasterDCMsAnalog, "masterDcmSettings", 1},
    {DirectEscape::SetMasterDCMsDualLink, "masterDcmSettings", 2},
    {DirectEscape::SetMasterDCMsHighSingleLink, "masterDcmSettings", 3},
    {DirectEscape::SetSlaveDCMsInput, "slaveDcmSettings", 0},
    {DirectEscape::SetSlaveDCMsAnalog, "slaveDcmSettings", 1},
    {DirectEscape::SetSlaveDCMsDigital, "slaveDcmSettings", 2},
    {DirectEscape::SetSlaveDCMsTertiary, "slaveDcmSettings", 3},
};

TEST(DirectEscape, DcmSettingsAreKept) {
    SimHome home;
    DriverClient driver;
    // Starts below zero and goes up by 3, so the rows get -5, -2, 1 and so on to 16. Negative
    // values have to survive the trip through unsigned words, and since no two are alike, a value
    // from another row would be noticed.
    int32_t value = -5;
    for (const DcmSetting& setting : kDcmSettings) {
        SCOPED_TRACE(wireValue(setting.code));
        EXPECT_NE(driver.direct(setting.code, {uint32_t(value)}, 0).ret, 0);
        EXPECT_EQ(int32_t(home.driverField(setting.field)[setting.word]), value);
        // The request must hold exactly one word, so both none and two are refused.
        EXPECT_EQ(driver.direct(setting.code, {}, 0).ret, 0);     // the value is missing
        EXPECT_EQ(driver.direct(setting.code, {1, 2}, 0).ret, 0); // too much
        value += 3;
    }
}

TEST(DirectEscape, ResetsAreCounted) {
    SimHome home;
    DriverClient driver;
    const std::pair<DirectEscape, const char*> resets[] = {
        {DirectEscape::ResetMasterDCMs, "masterDcmResets"},
        {DirectEscape::ResetSlaveDCMs, "slaveDcmResets"},
        {DirectEscape::ResetMasterFifo, "masterFifoResets"},
        {DirectEscape::ResetSlaveFifo, "slaveFifoResets"}};
    for (const auto& [code, field] : resets) {
        SCOPED_TRACE(field);
        // A reset takes no argument but has a 4-byte answer, which the caller must make room for.
        EXPECT_NE(driver.direct(code, {}, 4).ret, 0);
        EXPECT_NE(driver.direct(code, {}, 4).ret, 0);
        // Each reset has a counter of its own. Two calls must give 2, so a flag that is merely set
        // would not pass.
        EXPECT_EQ(home.driverField(field), (std::vector<uint32_t>{2}));
        EXPECT_EQ(driver.direct(code, {}, 0).ret, 0); // the 4-byte output is part of it
    }
}

TEST(DirectEscape, Lm80RegistersStartFromAPowerOnDump) {
    SimHome home;
    DriverClient driver;
    // The words are chip, register and a third that must be 0 on a get. A set carries the value in
    // its place.
    const kt::test::Answer config = driver.direct(DirectEscape::GetLM80Register, {0, 0x00, 0}, 4);
    ASSERT_NE(config.ret, 0);
    EXPECT_EQ(wordAt(config.out, 0), 0x01u); // monitoring started
    // Register 0x27 holds the temperature in whole degrees, which is why the bounds below compare
    // it directly.
    const uint32_t masterTemp =
        wordAt(driver.direct(DirectEscape::GetLM80Register, {0, 0x27, 0}, 4).out, 0);
    const uint32_t slaveTemp =
        wordAt(driver.direct(DirectEscape::GetLM80Register, {1, 0x27, 0}, 4).out, 0);
    EXPECT_GT(masterTemp, 20u);
    EXPECT_LT(masterTemp, 90u);
    EXPECT_NE(masterTemp, slaveTemp); // two chips, two register files
}

TEST(DirectEscape, Lm80SetIsReadBackPerChip) {
    SimHome home;
    DriverClient driver;
    // Written on chip 1 only. The read from chip 0 below must not answer 0xC8, or the two chips
    // would share one register file.
    ASSERT_NE(driver.direct(DirectEscape::SetLM80Register, {1, 0x2A, 0xC8}, 0).ret, 0);
    EXPECT_EQ(wordAt(driver.direct(DirectEscape::GetLM80Register, {1, 0x2A, 0}, 4).out, 0), 0xC8u);
    EXPECT_NE(wordAt(driver.direct(DirectEscape::GetLM80Register, {0, 0x2A, 0}, 4).out, 0), 0xC8u);
}

// Each request breaks a single rule and is valid otherwise. Chips are 0 and 1, and registers end
// at 0x3F, so 2 and 0x40 are the first values outside.
TEST(DirectEscape, Lm80AddressesOutOfRangeAreRefused) {
    SimHome home;
    DriverClient driver;
    EXPECT_EQ(driver.direct(DirectEscape::SetLM80Register, {2, 0x20, 1}, 0).ret,
              0); // no third chip
    EXPECT_EQ(driver.direct(DirectEscape::SetLM80Register, {0, 0x40, 1}, 0).ret,
              0); // past the register map
    EXPECT_EQ(driver.direct(DirectEscape::GetLM80Register, {0, 0x20, 5}, 4).ret,
              0); // third word must be 0
    EXPECT_EQ(driver.direct(DirectEscape::GetLM80Register, {0, 0x20, 0}, 0).ret,
              0);                                                // no room for the value
    // Arguments and output size are those of a valid register read, so only the escape code is
    // left to refuse.
    EXPECT_EQ(driver.direct(0x6000048, {0, 0x20, 0}, 4).ret, 0); // not a direct escape
}

// The requests have the layouts that the tests above see accepted, so it is the adapter that makes
// the difference. One reset, one setting and one register read stand for the three kinds.
TEST(DirectEscape, StockAdaptersRefuseThem) {
    SimHome home("radeon-9800pro");
    DriverClient driver;
    EXPECT_EQ(driver.direct(DirectEscape::ResetMasterDCMs, {}, 4).ret, 0);
    EXPECT_EQ(driver.direct(DirectEscape::SetMasterDCMsInput, {1}, 0).ret, 0);
    EXPECT_EQ(driver.direct(DirectEscape::GetLM80Register, {0, 0x27, 0}, 4).ret, 0);
}

} // namespace
