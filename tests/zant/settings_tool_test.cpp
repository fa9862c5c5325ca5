// `ktsim setting`, a process of its own, and the library: a setting written
// by one is read by the other, in its kind; wrong names and values are
// refused and write nothing.
#include "settings_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kt::test;

// Sets and reads settings from two sides, a separate ktsim process and library calls in the test
// process, and checks that both see one registry-backed store. Each test writes through one side
// and reads through the other, or looks at the raw stored value with the registry helpers. The
// fixture builds the simulated machine before it opens the context, and members are destroyed in
// reverse, so the machine outlives the context that uses it.
class SettingTool : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use context()
    // without checking it for null.
    void SetUp() override { ASSERT_NE(context_.get(), nullptr); }
    ZantContext context() const { return context_.get(); }

    // The list is taken by value, so putting "setting" in front leaves the caller's arguments as
    // they were. Callers pass only what follows that word, such as {"get", "PreMatrix"}.
    static ProcessResult ktsim(std::vector<std::string> args) {
        args.insert(args.begin(), "setting");
        return runKtsim(args);
    }

    SimHome home_{"720q"};
    ScopedContext context_;
};

TEST_F(SettingTool, AFloatSetByTheToolIsReadByTheLibrary) {
    const ProcessResult set = ktsim({"set", "StereoFocalDistance", "2.5"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // The registry holds the float's bit pattern as a DWORD: 2.5 is 1.25 x 2, which gives
    // 0x40200000. storedDword returns nothing for another type or size, so this line checks the
    // kind of the value as well.
    EXPECT_EQ(storedDword(settingsKey(context()), "StereoFocalDistance"), 0x40200000u);
    float distance = 0;
    EXPECT_EQ(zantGetStereoFocalDistance(context(), &distance), ZANT_NO_ERROR);
    EXPECT_EQ(distance, 2.5f);
    EXPECT_EQ(ktsim({"get", "StereoFocalDistance"}).out, "2.5\n");
}

TEST_F(SettingTool, AMatrixSetByTheLibraryPrintsAsRows) {
    // Every element has an exact binary form, so the printed text can be compared literally.
    // Elements 0 to 3 make the first printed row, and 10, 20, 30 at indexes 12 to 14 land in the
    // last.
    const float matrix[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -2, 0, 10, 20, 30, 1};
    ASSERT_EQ(zantSetPreMatrix(context(), 1, matrix), ZANT_NO_ERROR);
    const ProcessResult got = ktsim({"get", "PreMatrix", "--chip", "1"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "1 0 0 0\n0 0.5 0 0\n0 0 -2 0\n10 20 30 1\n");
    // Chip 0 has none: the identity.
    EXPECT_EQ(ktsim({"get", "PreMatrix"}).out, "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
}

TEST_F(SettingTool, ArraysAndIntegersTakeTheirOwnForms) {
    // One array may be spread over several arguments and split by commas or spaces, with decimal
    // and hexadecimal mixed. The three arguments here give 3 + 1 + 2 = 6 numbers, the last being
    // the largest 32-bit value.
    ASSERT_EQ(
        ktsim({"set", "IntMsaaSamples", "--chip", "2", "1,2,3", "0x10", "5 0xFFFFFFFF"}).exitCode,
        0);
    uint32_t positions[6] = {};
    EXPECT_EQ(zantGetIntMSAASamplePositions(context(), 2, positions), ZANT_NO_ERROR);
    EXPECT_EQ(std::vector<uint32_t>(positions, positions + 6),
              (std::vector<uint32_t>{1, 2, 3, 16, 5, 0xFFFFFFFF}));
    // An array prints as eight-digit hexadecimal words, while the single integer further down
    // prints in decimal even though it was given as 0x4.
    EXPECT_EQ(ktsim({"get", "IntMsaaSamples", "--chip", "2"}).out,
              "0x00000001 0x00000002 0x00000003 0x00000010 0x00000005 0xFFFFFFFF\n");
    ASSERT_EQ(ktsim({"set", "SuperTileSize", "--chip", "3", "0x4"}).exitCode, 0);
    EXPECT_EQ(storedDword(chipKey(context(), 3), "SuperTileSize"), 4u);
    EXPECT_EQ(ktsim({"get", "SuperTileSize", "--chip", "3"}).out, "4\n");
}

TEST_F(SettingTool, ListShowsEverySettingWithValueAndDefault) {
    ASSERT_EQ(zantSetPerPixelFog(context(), 3), ZANT_NO_ERROR);
    const ProcessResult listed = ktsim({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 43u); // a heading and 42 settings
    // Row 0 is the heading, so the setting at index n stands in row n + 1. PostMatrix is rows[42]
    // here and entry 41 in the JSON list, which has no heading.
    EXPECT_NE(rows[12].find("FogPerPixel"), std::string::npos);
    EXPECT_NE(rows[12].find("set     3  (default 0)"), std::string::npos) << rows[12];
    EXPECT_NE(rows[42].find("PostMatrix"), std::string::npos);
    EXPECT_NE(rows[42].find("default 1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1"), std::string::npos);
}

TEST_F(SettingTool, JsonCarriesKindsValuesAndDefaults) {
    ASSERT_EQ(zantSetStereoFocalDistance(context(), 0.25f), ZANT_NO_ERROR);
    const ProcessResult listed = ktsim({"list", "--chip", "1", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const nlohmann::json all = nlohmann::json::parse(listed.out);
    ASSERT_EQ(all.size(), 42u);
    const nlohmann::json& distance = all[23];
    EXPECT_EQ(distance["name"], "StereoFocalDistance");
    EXPECT_EQ(distance["kind"], "float");
    EXPECT_EQ(distance["value"], 0.25);
    EXPECT_EQ(distance["default"], 0.0);
    EXPECT_EQ(distance["stored"], true);
    const nlohmann::json& post = all[41];
    EXPECT_EQ(post["key"], chipKey(context(), 1));
    // The matrix is nested by rows, so [3] is the fourth row. Nothing was stored for this chip, so
    // the value shown is the identity and "stored" is false.
    EXPECT_EQ(post["value"][3], nlohmann::json({0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(post["stored"], false);

    // A get with --json prints one object, where list prints an array of them.
    const nlohmann::json one =
        nlohmann::json::parse(ktsim({"get", "SensorOverride", "--json"}).out);
    EXPECT_EQ(one["value"], 175);
    EXPECT_EQ(one["scope"], "driver");
}

struct Refusal {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(SettingTool, WrongNamesAndValuesAreRefusedAndWriteNothing) {
    // Each message is only a part of the expected error text, which is why some entries quote less
    // of it than others.
    const Refusal refusals[] = {
        {{"set", "NoSuchSetting", "1"}, "unknown setting 'NoSuchSetting'"},
        {{"get", "NoSuchSetting"}, "unknown setting"},
        {{"set", "FogPerPixel", "2.5"}, "'2.5' is not an unsigned 32-bit integer"},
        {{"set", "FogPerPixel", "-1"}, "is not an unsigned 32-bit integer"},
        {{"set", "FogPerPixel", "1", "2"}, "FogPerPixel is one integer; got 2"},
        {{"set", "StereoFocalDistance", "far"}, "'far' is not a number"},
        {{"set", "PreMatrix", "--chip", "1", "1 0 0 0"}, "a matrix of 16 elements; got 4"},
        {{"set", "IntMsaaSamples", "1 2 3 4 5 x"}, "'x' is not an unsigned 32-bit integer"},
        {{"set", "FogPerPixel", "--chip", "1", "1"}, "board-wide setting: --chip"},
        {{"set", "SuperTileSize", "--chip", "one", "1"}, "--chip takes a chip index"},
        {{"set", "SuperTileSize", "--chip", "4", "1"}, "no chip 4 (the board has 4)"},
        {{"get", "SuperTileSize", "--chip", "4"}, "no chip 4"},
        {{"list", "--chip", "9"}, "no chip 9"},
        {{"set", "FogPerPixel"}, "setting set takes NAME VALUE"},
        {{"frobnicate"}, "unknown action"},
    };
    for (const Refusal& refusal : refusals) {
        const ProcessResult result = ktsim(refusal.args);
        EXPECT_NE(result.exitCode, 0) << refusal.args[0];
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    }
    kt::sim::KeyListing listing;
    // The listing must succeed first, because a failed one would also be empty and pass the checks
    // below. Subkeys are checked too, since per-chip settings are stored in subkeys. One look
    // after the loop covers all the refused commands.
    ASSERT_TRUE(kt::sim::admin::listRegistryKey(settingsKey(context()), listing).ok());
    EXPECT_TRUE(listing.values.empty());
    EXPECT_TRUE(listing.subkeys.empty());
}

TEST(SettingToolWithoutBoard, SaysSo) {
    // This is a plain TEST because the fixture would set up a machine with a board.
    SimHome home("radeon-9800pro");
    const ProcessResult result = runKtsim({"setting", "get", "FogPerPixel"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("the machine has no board"), std::string::npos) << result.err;
}

} // namespace
