// Every preset builds the machine it names: the display devices in
// enumeration order, and what their drivers report.
#include "driver_client.h"
#include "sim_home.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/description/presets.h"
#include "seam/escape_codes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;

// One row of the board table: the preset a SimHome is made from, and the adapter string, device id
// and chip count that machine must report.
struct BoardPreset {
    const char* preset;
    const char* deviceString;
    uint32_t deviceId;
    uint32_t chips;
};

class BoardPresetTest : public testing::TestWithParam<BoardPreset> {};

// Checks one board by two routes: the display port for its names, then the driver's board escape
// for its id and chip count. ASSERT guards each answer before a word is read out of it, so a
// refused call ends the test instead of being compared as data.
TEST_P(BoardPresetTest, TheBoardReportsItsIdAndChips) {
    const BoardPreset& expected = GetParam();
    SimHome home(expected.preset);
    kt::platform::DisplayDevice device{};
    ASSERT_TRUE(kt::platform::ports().display->enumDisplayDevice(0, device));
    EXPECT_STREQ(device.deviceName, "\\\\.\\DISPLAY1");
    EXPECT_STREQ(device.deviceString, expected.deviceString);
    // Refusal of index 1 shows that the board is the machine's only display device.
    EXPECT_FALSE(kt::platform::ports().display->enumDisplayDevice(1, device));

    DriverClient driver;
    // The last argument asks for 4 output bytes, the one word that wordAt reads. Board commands
    // answer nonzero for success, the opposite of the query escape, where 0 means success.
    const kt::test::Answer id = driver.board(BoardSubfunction::GetDeviceId, {}, 4);
    ASSERT_NE(id.ret, 0);
    EXPECT_EQ(wordAt(id.out, 0), expected.deviceId);
    const kt::test::Answer chips = driver.board(BoardSubfunction::GetNumberOfChips, {}, 4);
    ASSERT_NE(chips.ret, 0);
    EXPECT_EQ(wordAt(chips.out, 0), expected.chips);
}

// The 710d and 710q rows come in pairs that share a device string and chip count, so only the
// device id separates "710d-64" (0x501) from "710d-128" (0x503).
INSTANTIATE_TEST_SUITE_P(
    AllBoards, BoardPresetTest,
    testing::Values(BoardPreset{"710d-64", "Brenmoor Corvalt Vantix 710d", 0x501, 2},
                    BoardPreset{"710q-64", "Brenmoor Corvalt Vantix 710q", 0x502, 4},
                    BoardPreset{"710d-128", "Brenmoor Corvalt Vantix 710d", 0x503, 2},
                    BoardPreset{"710q-128", "Brenmoor Corvalt Vantix 710q", 0x504, 4},
                    BoardPreset{"720d", "Brenmoor Corvalt Vantix 720d", 0x507, 2},
                    BoardPreset{"720q", "Brenmoor Corvalt Vantix 720q", 0x508, 4},
                    BoardPreset{"725d", "Brenmoor Corvalt Vantix 725d", 0x509, 2},
                    BoardPreset{"725q", "Brenmoor Corvalt Vantix 725q", 0x50A, 4}),
    [](const testing::TestParamInfo<BoardPreset>& param) {
        // GoogleTest allows only letters, digits and underscores in these names, so "710d-64"
        // becomes "Vantix710d_64". Names must also stay unique within the suite.
        std::string name = param.param.preset;
        std::replace(name.begin(), name.end(), '-', '_');
        return "Vantix" + name;
    });

struct MixedPreset {
    const char* preset;
    std::vector<std::string> deviceStrings; // in enumeration order
};

class MixedPresetTest : public testing::TestWithParam<MixedPreset> {};

TEST_P(MixedPresetTest, DevicesEnumerateInOrder) {
    SimHome home(GetParam().preset);
    std::vector<std::string> found;
    kt::platform::DisplayDevice device{};
    // The loop ends at the first index the port refuses, so `found` records how many devices there
    // are as well as their order.
    for (uint32_t i = 0; kt::platform::ports().display->enumDisplayDevice(i, device); ++i) {
        found.push_back(device.deviceString);
        // Indices count from 0 but device names from 1: index 2 must be \\.\DISPLAY3.
        EXPECT_EQ(std::string(device.deviceName), "\\\\.\\DISPLAY" + std::to_string(i + 1));
    }
    EXPECT_EQ(found, GetParam().deviceStrings);
}

// The stock card takes two entries, one for each head. The Vantix board is therefore at index 2 in
// "stock-before-board", while in "board-before-stock" it is at 0 and the heads move to 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Machines, MixedPresetTest,
    testing::Values(MixedPreset{"radeon-9800pro",
                                {"RADEON 9800 PRO", "RADEON 9800 PRO - Secondary"}},
                    MixedPreset{"stock-before-board",
                                {"RADEON 9800 PRO", "RADEON 9800 PRO - Secondary",
                                 "Brenmoor Corvalt Vantix 720q"}},
                    MixedPreset{"board-before-stock",
                                {"Brenmoor Corvalt Vantix 720q", "RADEON 9800 PRO",
                                 "RADEON 9800 PRO - Secondary"}},
                    MixedPreset{"no-board", {"Standard VGA Graphics Adapter"}}),
    [](const testing::TestParamInfo<MixedPreset>& param) {
        std::string name = param.param.preset;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Sends each built machine through its JSON form and back. This proves that the reader accepts
// what the writer produced, not that the two machines are equal; a refusal prints the reader's
// error text.
TEST(Presets, EveryPresetMakesAValidMachine) {
    for (const kt::sim::Preset& preset : kt::sim::presets()) {
        SCOPED_TRACE(std::string(preset.name));
        const kt::sim::Machine machine = preset.build(preset.name);
        std::string error;
        EXPECT_TRUE(kt::sim::machineFromJson(kt::sim::machineToJson(machine), error)) << error;
        EXPECT_FALSE(machine.devices.empty());
    }
}

TEST(Presets, TheDefaultMachineIsThe720q) {
    SimHome home; // SimHome's default is the sim's default preset
    DriverClient driver;
    // 0x508 and 4 chips are the "720q" row of the board table, so a change of default preset has
    // to change these numbers too.
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetDeviceId, {}, 4).out, 0), 0x508u);
    EXPECT_EQ(wordAt(driver.board(BoardSubfunction::GetNumberOfChips, {}, 4).out, 0), 4u);
    EXPECT_EQ(kt::sim::kDefaultPreset, "720q");
}

// Reads the version through the registry port, the way a program would, and not through the admin
// functions used further down.
TEST(Presets, BoardsSeedTheirDriverVersion) {
    SimHome home("725d");
    const kt::sim::DeviceDescription board = home.machine().devices.at(0);
    kt::platform::RegistryPort& registry = *kt::platform::ports().registry;
    kt::platform::RegistryKey key = nullptr;
    ASSERT_EQ(registry.openKey(board.driverKey.c_str(), kt::platform::reg::kKeyRead, &key), 0);
    char text[64] = {};
    // Goes in as the capacity of `text` and comes back as the bytes stored. The 12 characters of
    // "6.14.10.6543" and their NUL make 13, which is what sizeof the literal gives.
    uint32_t size = sizeof text;
    uint32_t type = 0;
    ASSERT_EQ(registry.queryValue(key, "DriverVersion", &type, text, &size), 0);
    EXPECT_EQ(type, kt::platform::reg::kTypeSz);
    EXPECT_STREQ(text, "6.14.10.6543");
    EXPECT_EQ(size, sizeof "6.14.10.6543");
    registry.closeKey(key);
}

// What a board's driver installs below its driver key.
struct SeededKeys {
    bool settingsKey = false;
    std::vector<std::string> openGLValues;
    // Empty when the value is absent, which is different from a stored 0.
    std::optional<uint32_t> stereoMode;
};

// Looks below a driver key with the admin functions. A missing key or value is no error here: its
// field just keeps its default, so tests can check for absence as well as presence.
SeededKeys seededKeys(const std::string& driverKey) {
    SeededKeys seeded;
    kt::sim::KeyListing listing;
    // Only the status of this listing matters; `listing.values` is read after the second call
    // alone.
    seeded.settingsKey = kt::sim::admin::listRegistryKey(driverKey + "\\Corvalt", listing).ok();
    if (kt::sim::admin::listRegistryKey(driverKey + "\\OpenGL", listing).ok())
        for (const kt::sim::RegistryValue& value : listing.values)
            if (value.type == kt::platform::reg::kTypeDword)
                seeded.openGLValues.push_back(value.name);
    // The lookup can succeed without finding the value, so both its status and the optional are
    // tested before the data is read.
    std::optional<kt::sim::RegistryValue> stereo;
    if (kt::sim::admin::findRegistryValue(driverKey, "VisualEnhancements_Capabilities", stereo)
            .ok() &&
        stereo)
        seeded.stereoMode = wordAt(stereo->data, 0);
    return seeded;
}

// Kept in the order a key listing returns, by name, because the tests compare whole vectors. A new
// name has to go in at its sorted place.
const std::vector<std::string> kOpenGLValues = {"OGLAnisoType", "OGLFullSceneAAScale", "OGLLODBias",
                                                "OGLMaxAnisotropy", "OGLTextureOpt"};

TEST(Presets, BoardsHoldTheirOpenGLKeyAndSettingsKey) {
    SimHome home; // the default machine
    const SeededKeys seeded = seededKeys(home.machine().devices.at(0).driverKey);
    EXPECT_TRUE(seeded.settingsKey);
    EXPECT_EQ(seeded.openGLValues, kOpenGLValues);
    // Comparing an empty optional with 0u is false, so this demands that the value exists and
    // holds 0.
    EXPECT_EQ(seeded.stereoMode, 0u);
}

TEST(Presets, StockAdaptersHoldTheirOpenGLKeyOnly) {
    SimHome home("radeon-9800pro");
    const SeededKeys seeded = seededKeys(home.machine().devices.at(0).driverKey);
    EXPECT_FALSE(seeded.settingsKey);
    EXPECT_EQ(seeded.openGLValues, kOpenGLValues);
    EXPECT_FALSE(seeded.stereoMode);
}

TEST(Presets, IncompleteInstallationsLackOnePiece) {
    {
        // The inner block ends this home before the next one is made, so the two installations
        // don't overlap.
        SimHome home("720q-no-settings-key");
        const SeededKeys seeded = seededKeys(home.machine().devices.at(0).driverKey);
        EXPECT_FALSE(seeded.settingsKey);
        EXPECT_EQ(seeded.openGLValues, kOpenGLValues);
    }
    SimHome home("720q-no-aniso-type");
    const SeededKeys seeded = seededKeys(home.machine().devices.at(0).driverKey);
    EXPECT_TRUE(seeded.settingsKey);
    std::vector<std::string> expected = kOpenGLValues;
    // The first name is OGLAnisoType, the one value this preset leaves out.
    expected.erase(expected.begin());
    EXPECT_EQ(seeded.openGLValues, expected);
}

// Makes the machine twice more over the same home. A value changed by hand must survive, while the
// settings key goes and comes back with the preset.
TEST(Presets, MakingAMachineAgainKeepsChangedValues) {
    SimHome home;
    const std::string openGLKey = home.machine().devices.at(0).driverKey + "\\OpenGL";
    // The DWORD 8 as stored, low byte first.
    const std::vector<uint8_t> eight = {8, 0, 0, 0};
    ASSERT_TRUE(kt::sim::admin::setRegistryValue(openGLKey, "OGLMaxAnisotropy",
                                                 kt::platform::reg::kTypeDword, eight)
                    .ok());
    ASSERT_TRUE(kt::sim::admin::initMachine("720q-no-settings-key", true).ok());
    kt::sim::RegistryValue value;
    // `openGLKey` was built from the first machine, so this also relies on both presets using the
    // same driver key.
    ASSERT_TRUE(kt::sim::admin::getRegistryValue(openGLKey, "OGLMaxAnisotropy", value).ok());
    EXPECT_EQ(value.data, eight);
    EXPECT_FALSE(seededKeys(home.machine().devices.at(0).driverKey).settingsKey);
    ASSERT_TRUE(kt::sim::admin::initMachine("720q", true).ok());
    EXPECT_TRUE(seededKeys(home.machine().devices.at(0).driverKey).settingsKey);
}

} // namespace
