// Rendering options: each option's accepted set, where it is stored, the
// stock-adapter and 710-series gates, defaults, per-chip checks against the
// number of chips, and the sensor mode escape.
#include "kt/zant/settings_store.h"
#include "seam/escape_codes.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace kt::test;
using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::wireValue;

using Setter = int32_t (*)(ZantContext, uint32_t);
using Getter = int32_t (*)(ZantContext, uint32_t*);

// Runs each rendering option through the same checks from one table: accepted values are stored
// and read back, others are refused without a registry write, and failures are reported. The table
// gives the key an option is stored under, and the tests read the registry directly, so setter and
// getter cannot hide a shared mistake. Further tests cover defaults, the adapter and board gates,
// and options kept per chip, whose limits depend on the chip count the driver reports. The sensor
// mode comes last, as it goes to the driver by escape and leaves the registry alone.
enum class Key { OpenGL, Driver, Settings };

struct OptionCase {
    const char* name;
    Setter set;
    Getter get;
    // Chooses which of the context's registry paths the value is looked up under. The path itself
    // is worked out at run time, since it depends on the open context.
    Key key;
    const char* valueName;
    // Must not be empty: the failed-write test takes the last entry.
    std::vector<uint32_t> accepted;
    // Empty for options that take any 32-bit value and store it as given.
    std::vector<uint32_t> rejected;
    bool reversed = false; // stored as 3 - value
};

constexpr uint32_t kHuge = 0xFFFFFFFF; // also what -1 becomes

// Takes the paths from the open context, so the test looks in the same place as the library.
std::string keyOf(ZantContext context, Key key) {
    switch (key) {
    case Key::OpenGL:
        return context->openGLKeyPath;
    case Key::Driver:
        return context->driverKeyPath;
    case Key::Settings:
        return settingsKey(context);
    }
    // Reached just for a value outside the enumeration. Leaving default out of the switch lets the
    // compiler warn when a new key has no case.
    return {};
}

// clang-format off
const OptionCase kOptions[] = {
    {"MaxAnisotropy", zantSetMaxAnisotropy, zantGetMaxAnisotropy, Key::OpenGL, "OGLMaxAnisotropy",
     {0, 2, 4, 8, 16}, {1, 3, 6, 15, 17, 32, kHuge}},
    {"IntMSAASamples", zantSetIntMSAASamples, zantGetIntMSAASamples, Key::OpenGL,
     "OGLFullSceneAAScale", {0, 2, 4, 6}, {1, 3, 5, 8, kHuge}},
    {"AnisotropyType", zantSetAnisotropyType, zantGetAnisotropyType, Key::OpenGL, "OGLAnisoType",
     {0, 1, 2}, {3, kHuge}},
    {"TexturePreference", zantSetTexturePreference, zantGetTexturePreference, Key::OpenGL,
     "OGLTextureOpt", {0, 1, 2, 3}, {4, kHuge}, true},
    {"TextureLODBias", zantSetTextureLODBias, zantGetTextureLODBias, Key::OpenGL, "OGLLODBias",
     {0, 1, 4}, {5, kHuge}},
    {"OpenGLStereoMode", zantSetOpenGLStereoMode, zantGetOpenGLStereoMode, Key::Driver,
     "VisualEnhancements_Capabilities", {0, 1, 0x80000001, kHuge}, {}},
    // On a four-chip board: 0 to 4.
    {"ExtMSAASamples", zantSetExtMSAASamples, zantGetExtMSAASamples, Key::Settings,
     "ExternalMsaaSamples", {0, 1, 4}, {5, kHuge}},
    {"ImmediateTexSubImageLoad", zantSetImmediateTexSubImageLoad, zantGetImmediateTexSubImageLoad,
     Key::Settings, "ForceImmedTexSubImageLoad", {0, 1, kHuge}, {}},
    {"AlphaToCoverage", zantSetAlphaToCoverage, zantGetAlphaToCoverage, Key::Settings,
     "EnableAlphaToCoverage", {0, 1, kHuge}, {}},
    {"PointSizeMinClamp", zantSetPointSizeMinClamp, zantGetPointSizeMinClamp, Key::Settings,
     "PointSizeMinClamp", {0, 7, kHuge}, {}},
    {"TextureClampCompatibility", zantSetTextureClampCompatibility,
     zantGetTextureClampCompatibility, Key::Settings, "TextureClampCompatibility", {0, 3}, {}},
    {"AggressiveDLOptimization", zantSetAggressiveDLOptimization, zantGetAggressiveDLOptimization,
     Key::Settings, "AggressiveDLOpt", {0, 2}, {}},
    {"PerPixelFog", zantSetPerPixelFog, zantGetPerPixelFog, Key::Settings, "FogPerPixel",
     {1, 0x12345678}, {}},
    {"SensorApplyToPixelShaders", zantSetSensorApplyToPixelShaders,
     zantGetSensorApplyToPixelShaders, Key::Settings, "SensorApplyToPixelShaders", {1, 9}, {}},
    {"ExtendColorPrecision", zantSetExtendColorPrecision, zantGetExtendColorPrecision,
     Key::Settings, "ExtendColorPrecision", {1, kHuge}, {}},
    {"ExtendScreenDoor", zantSetExtendScreenDoor, zantGetExtendScreenDoor, Key::Settings,
     "ExtendScreenDoor", {1, 2}, {}},
    {"StereoAbsolute", zantSetStereoAbsolute, zantGetStereoAbsolute, Key::Settings,
     "StereoAbsolute", {1, 0}, {}},
    {"StereoApplyToOrthographic", zantSetStereoApplyToOrthographic,
     zantGetStereoApplyToOrthographic, Key::Settings, "StereoApplyToOrthographic", {1, 5}, {}},
};
// clang-format on

class Option : public testing::TestWithParam<OptionCase> {};

TEST_P(Option, StoresEachAcceptedValueAndReadsItBack) {
    const OptionCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    for (uint32_t value : c.accepted) {
        // The values are written one after another in the same home, so each one also has to
        // replace the one before it.
        EXPECT_EQ(c.set(context.get(), value), ZANT_NO_ERROR) << value;
        // A reversed option stores 3 - value, so 0 is kept as 3 and 1 as 2. This is checked in the
        // registry because reading back through the getter would turn the value round again and
        // hide an error.
        EXPECT_EQ(storedDword(keyOf(context.get(), c.key), c.valueName),
                  c.reversed ? 3 - value : value);
        // Starts from a value that differs from the expected one, so a getter that wrote nothing
        // would fail. For 0xFFFFFFFF the sum wraps to 0, which still differs.
        uint32_t back = value + 1;
        EXPECT_EQ(c.get(context.get(), &back), ZANT_NO_ERROR);
        EXPECT_EQ(back, value);
    }
}

TEST_P(Option, RejectsEveryOtherValueAndWritesNothing) {
    const OptionCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Switched on after the context is open, so registry writes made while opening it could not be
    // mistaken for the setter's.
    home.setTrace(true);
    for (uint32_t value : c.rejected)
        EXPECT_EQ(c.set(context.get(), value), ZANT_INVALID_PARAMETER) << value;
    EXPECT_TRUE(registryWrites(home).empty());
}

TEST_P(Option, AFailedWriteIsReportedAndTheValueStays) {
    const OptionCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    const std::string key = keyOf(context.get(), c.key);
    const auto before = storedDword(key, c.valueName);
    // Just this one key becomes read-only, and the fault is set after the old value has been read.
    // The setter has to pass the registry's failure on instead of reporting success.
    home.setFault("registry=readonly:" + key);
    EXPECT_EQ(c.set(context.get(), c.accepted.back()), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(storedDword(key, c.valueName), before);
}

TEST_P(Option, ANullOutParameterIsAnInvalidParameter) {
    const OptionCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(c.get(context.get(), nullptr), ZANT_INVALID_PARAMETER);
    // A null context is refused even though 0 is a valid value for many of the options, so the
    // result comes from the context check and not from the value.
    EXPECT_EQ(c.set(nullptr, 0), ZANT_INVALID_PARAMETER);
}

// Names each case after its option, so a failure says which option broke. The framework accepts
// just letters, digits and underscores here, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Options, Option, testing::ValuesIn(kOptions),
                         [](const auto& p) { return std::string(p.param.name); });

// --- defaults and missing values ------------------------------------------------------

TEST(OptionDefaults, BoardOptionsReadTheirDefaultsWhenMissing) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // 99 and 9 are none of the defaults, so each getter has to write its output for the checks to
    // pass.
    uint32_t fog = 99, dlOpt = 99, clamp = 99;
    float distance = 9;
    EXPECT_EQ(zantGetPerPixelFog(context.get(), &fog), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetAggressiveDLOptimization(context.get(), &dlOpt), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetTextureClampCompatibility(context.get(), &clamp), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetStereoFocalDistance(context.get(), &distance), ZANT_NO_ERROR);
    EXPECT_EQ(fog, 0u);
    // Not every default is 0: these two options count as on when nothing is stored, so a getter
    // that fell back to zero would change their meaning.
    EXPECT_EQ(dlOpt, 1u);
    EXPECT_EQ(clamp, 1u);
    EXPECT_EQ(distance, 0.0f);
}

TEST(OptionDefaults, OpenGLOptionsHaveNone) {
    // This home has an OpenGL key without the anisotropy type value. The other values are there,
    // as the LOD bias read below shows.
    SimHome home("720q-no-aniso-type");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t type = 99, bias = 99;
    // An absent OpenGL value is an error, unlike a board option, and the out parameter keeps its
    // 99.
    EXPECT_EQ(zantGetAnisotropyType(context.get(), &type), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(type, 99u);
    EXPECT_EQ(zantGetTextureLODBias(context.get(), &bias), ZANT_NO_ERROR);
    // The setter puts the value back; it never creates the key.
    EXPECT_EQ(zantSetAnisotropyType(context.get(), ZANT_ANISO_TYPE_QUALITY), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetAnisotropyType(context.get(), &type), ZANT_NO_ERROR);
    EXPECT_EQ(type, 2u);
}

TEST(OptionDefaults, WithoutTheSettingsKeyBoardOptionsFailAndCreateNothing) {
    SimHome home("720q-no-settings-key");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t fog = 99;
    EXPECT_EQ(zantGetPerPixelFog(context.get(), &fog), ZANT_INVALID_PARAMETER);
    // The setter needs the key to exist already. Were it to create the key, later reads would stop
    // failing and return defaults instead.
    EXPECT_EQ(zantSetPerPixelFog(context.get(), 1), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(fog, 99u);
    EXPECT_FALSE(keyExists(settingsKey(context.get())));
}

TEST(TexturePreference, RunsOppositeToTheStoredValue) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(zantSetTexturePreference(context.get(), ZANT_TEX_PREF_QUALITY), ZANT_NO_ERROR);
    // Quality is 2 for the caller and 3 - 2 = 1 in the registry.
    EXPECT_EQ(storedDword(context->openGLKeyPath, "OGLTextureOpt"), 1u);
    // Written straight into the registry, so the getter's conversion is tested without the setter:
    // a stored 0 reads as 3, the highest preference.
    placeDword(context->openGLKeyPath, "OGLTextureOpt", 0);
    uint32_t preference = 0;
    EXPECT_EQ(zantGetTexturePreference(context.get(), &preference), ZANT_NO_ERROR);
    EXPECT_EQ(preference, uint32_t(ZANT_TEX_PREF_HIGH_QUALITY));
    // A stored value above 3 is handed back in unsigned arithmetic.
    placeDword(context->openGLKeyPath, "OGLTextureOpt", 5);
    EXPECT_EQ(zantGetTexturePreference(context.get(), &preference), ZANT_NO_ERROR);
    // 3 - 5 is -2, which is 0xFFFFFFFE in 32-bit unsigned arithmetic. The getter does not check
    // the range of what it finds.
    EXPECT_EQ(preference, 0xFFFFFFFEu);
}

TEST(StereoFocalDistance, IsStoredAsItsBitPattern) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(zantSetStereoFocalDistance(context.get(), 2.5f), ZANT_NO_ERROR);
    // The float's bits are kept, not a rounded number. 2.5 is 1.25 times 2, so the exponent field
    // is 128 and the fraction 0.25, which together give 0x40200000.
    EXPECT_EQ(storedDword(settingsKey(context.get()), "StereoFocalDistance"), 0x40200000u);
    float distance = 0;
    EXPECT_EQ(zantGetStereoFocalDistance(context.get(), &distance), ZANT_NO_ERROR);
    EXPECT_EQ(distance, 2.5f);
}

// --- gates ------------------------------------------------------------------------------

// Every function with the stock check, as a call that must answer 2.
struct StockCall {
    const char* name;
    // A plain function pointer, so the table's lambdas must not capture anything; each one
    // supplies its own arguments and output variables.
    int32_t (*call)(ZantContext);
};

// clang-format off
const StockCall kStockChecked[] = {
    {"SetOpenGLStereoMode", [](ZantContext c) { return zantSetOpenGLStereoMode(c, 1); }},
    {"GetOpenGLStereoMode", [](ZantContext c) { uint32_t v; return zantGetOpenGLStereoMode(c, &v); }},
    {"SetExtMSAASamples", [](ZantContext c) { return zantSetExtMSAASamples(c, 0); }},
    {"GetExtMSAASamples", [](ZantContext c) { uint32_t v; return zantGetExtMSAASamples(c, &v); }},
    {"SetPerPixelFog", [](ZantContext c) { return zantSetPerPixelFog(c, 1); }},
    {"GetPerPixelFog", [](ZantContext c) { uint32_t v; return zantGetPerPixelFog(c, &v); }},
    {"SetAlphaToCoverage", [](ZantContext c) { return zantSetAlphaToCoverage(c, 1); }},
    {"SetStereoFocalDistance", [](ZantContext c) { return zantSetStereoFocalDistance(c, 1.0f); }},
    {"GetStereoFocalDistance", [](ZantContext c) { float v; return zantGetStereoFocalDistance(c, &v); }},
    {"SetExtMSAASamplePos", [](ZantContext c) { return zantSetExtMSAASamplePos(c, 0, 0.5f, 0.5f); }},
    {"GetExtMSAASamplePos", [](ZantContext c) { float x, y; return zantGetExtMSAASamplePos(c, 0, &x, &y); }},
    {"GetExtMSAASamplePosNull", [](ZantContext c) { return zantGetExtMSAASamplePos(c, 0, nullptr, nullptr); }},
    {"SetExtTransparencyOffset", [](ZantContext c) { return zantSetExtTransparencyOffset(c, 0, 1.0f); }},
    {"SetMatricesSameAsChip", [](ZantContext c) { return zantSetMatricesSameAsChip(c, 0, 0); }},
    {"GetPreMatrix", [](ZantContext c) { float m[16]; return zantGetPreMatrix(c, 0, m); }},
    {"SetPostMatrix", [](ZantContext c) { const float m[16] = {}; return zantSetPostMatrix(c, 0, m); }},
    {"GetIntMSAASamplePositions", [](ZantContext c) { uint32_t p[6]; return zantGetIntMSAASamplePositions(c, 0, p); }},
    {"SetSensorMode", [](ZantContext c) { return zantSetSensorMode(c, 1); }},
    {"GetSensorMode", [](ZantContext c) { uint32_t v; return zantGetSensorMode(c, &v); }},
};
// clang-format on

TEST(StockAdapter, OptionsWithTheStockCheckTouchNothing) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Stops at once if the home is not seen as a stock adapter, since each check below depends on
    // that flag.
    ASSERT_EQ(context->isStockAdapter, 1u);
    home.setTrace(true);
    for (const StockCall& call : kStockChecked)
        EXPECT_EQ(call.call(context.get()), ZANT_FUNCTION_NOT_SUPPORTED) << call.name;
    // The whole trace is empty, not just the registry writes: the gate answers without a registry
    // read or an escape.
    EXPECT_TRUE(home.trace().empty());
}

TEST(StockAdapter, OpenGLOptionsStillWork) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Shows that the gate is in force in this home, so the success of the OpenGL option below is
    // not due to a gate that is switched off.
    EXPECT_EQ(zantSetPerPixelFog(context.get(), 1), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantSetMaxAnisotropy(context.get(), 8), ZANT_NO_ERROR);
    EXPECT_EQ(storedDword(context->openGLKeyPath, "OGLMaxAnisotropy"), 8u);
}

// The parameter is the name of the simulated board, so each case opens its context on a different
// one.
class On710 : public testing::TestWithParam<const char*> {};

TEST_P(On710, AlphaToCoverageIsNotSupported) {
    SimHome home(GetParam());
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t value = 99;
    EXPECT_EQ(zantSetAlphaToCoverage(context.get(), 1), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(zantGetAlphaToCoverage(context.get(), &value), ZANT_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(value, 99u);
    // The refusal comes before the write, so no value is left behind in the settings key.
    EXPECT_FALSE(storedValue(settingsKey(context.get()), "EnableAlphaToCoverage"));
    // Another board option still works on the same board, so the gate belongs to this option and
    // not to the whole series.
    EXPECT_EQ(zantSetPerPixelFog(context.get(), 1), ZANT_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Boards, On710,
                         testing::Values("710d-64", "710q-64", "710d-128", "710q-128"),
                         [](const auto& p) {
                             std::string name = p.param;
                             // Test names may not contain a hyphen, so 710d-64 becomes 710d_64.
                             // Each board name has exactly one; a name without any would make
                             // replace throw.
                             return name.replace(name.find('-'), 1, "_");
                         });

TEST(AlphaToCoverage, AnUnknownDeviceIdCountsAsAnyOtherBoard) {
    // The same board refuses this option in the On710 tests, so the success below comes from the
    // fault alone.
    SimHome home("710q-128");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Set after the context is open, and it still changes the outcome, so the setter asks the
    // driver during the call. When the driver does not answer, the option is let through and not
    // refused.
    home.setFault("escape=0x6000060:0x80000009:fail");
    EXPECT_EQ(zantSetAlphaToCoverage(context.get(), 1), ZANT_NO_ERROR);
}

// --- per-chip options ---------------------------------------------------------------------

class ChipOptions : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(context_.get(), nullptr); }
    ZantContext context() const { return context_.get(); }

    // Declared before context_, so the home is set up before the context opens and outlasts it.
    // Valid chip indices are 0 to 3.
    SimHome home_{"720q"}; // four chips
    ScopedContext context_;
};

TEST_F(ChipOptions, AFreshChipReadsItsDefaults) {
    float pre[16], post[16], x = 9, y = 9, offset = 9;
    uint32_t positions[6] = {}, same = 9;
    // Chip 3 is the last valid index, so the upper limit is tested along with the defaults.
    // Nothing has been stored for it in this home.
    EXPECT_EQ(zantGetPreMatrix(context(), 3, pre), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetPostMatrix(context(), 3, post), ZANT_NO_ERROR);
    // An absent matrix reads as the identity and not as zeros, which would map each input to 0.
    EXPECT_EQ(std::vector<float>(pre, pre + 16), identityMatrix());
    EXPECT_EQ(std::vector<float>(post, post + 16), identityMatrix());
    EXPECT_EQ(zantGetIntMSAASamplePositions(context(), 3, positions), ZANT_NO_ERROR);
    // The positions have a nonzero default too; the array starts at zero, so these words must have
    // come from the call.
    EXPECT_EQ(positions[0], 0x33393993u);
    EXPECT_EQ(positions[4], 0x01171717u);
    EXPECT_EQ(zantGetExtMSAASamplePos(context(), 3, &x, &y), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetExtTransparencyOffset(context(), 3, &offset), ZANT_NO_ERROR);
    EXPECT_EQ(zantGetMatricesSameAsChip(context(), 3, &same), ZANT_NO_ERROR);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(same, 0u);
}

TEST_F(ChipOptions, ValuesGoToTheirChipsKeyInTheCallersOrder) {
    std::vector<float> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[size_t(i)] = float(i) * 0.5f;
    EXPECT_EQ(zantSetPreMatrix(context(), 2, matrix.data()), ZANT_NO_ERROR);
    EXPECT_EQ(zantSetExtMSAASamplePos(context(), 2, 0.25f, -0.75f), ZANT_NO_ERROR);
    // Chip 2 refers to chip 3 here, so mixing up the chip and the value would write to the wrong
    // key.
    EXPECT_EQ(zantSetMatricesSameAsChip(context(), 2, 3), ZANT_NO_ERROR);

    const auto stored = storedValue(chipKey(context(), 2), "PreMatrix");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::kTypeBinary);
    // Sixteen floats of four bytes each, stored as one binary value.
    ASSERT_EQ(stored->data.size(), 64u);
    // Element 3 is 3 * 0.5 = 1.5, found at word 3, so the elements are stored in the order in
    // which the caller gave them.
    EXPECT_EQ(wordAt(stored->data, 3), bitsOf(1.5f));
    EXPECT_EQ(storedDword(chipKey(context(), 2), "ExtMsaaOffsetX"), bitsOf(0.25f));
    EXPECT_EQ(storedDword(chipKey(context(), 2), "ExtMsaaOffsetY"), bitsOf(-0.75f));
    EXPECT_EQ(storedDword(chipKey(context(), 2), "MatricesSameAsChip"), 3u);

    float back[16];
    float x = 0, y = 0;
    EXPECT_EQ(zantGetPreMatrix(context(), 2, back), ZANT_NO_ERROR);
    EXPECT_EQ(std::vector<float>(back, back + 16), matrix);
    EXPECT_EQ(zantGetExtMSAASamplePos(context(), 2, &x, &y), ZANT_NO_ERROR);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, -0.75f);
    // A neighbouring chip has no such value, so the write went to one chip's key and not to all of
    // them.
    EXPECT_FALSE(storedValue(chipKey(context(), 1), "PreMatrix"));
}

TEST_F(ChipOptions, ThePostMatrixAndTheTransparencyOffsetHaveValuesOfTheirOwn) {
    std::vector<float> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[size_t(i)] = 2.0f - float(i) * 0.25f;
    EXPECT_EQ(zantSetPostMatrix(context(), 1, matrix.data()), ZANT_NO_ERROR);
    EXPECT_EQ(zantSetExtTransparencyOffset(context(), 1, -0.375f), ZANT_NO_ERROR);

    const auto stored = storedValue(chipKey(context(), 1), "PostMatrix");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, reg::kTypeBinary);
    ASSERT_EQ(stored->data.size(), 64u);
    EXPECT_EQ(wordAt(stored->data, 5), bitsOf(matrix[5]));
    EXPECT_FALSE(storedValue(chipKey(context(), 1), "PreMatrix"));
    EXPECT_EQ(storedDword(chipKey(context(), 1), "ExtTransparencyOffset"), bitsOf(-0.375f));

    float back[16], offset = 0;
    EXPECT_EQ(zantGetPostMatrix(context(), 1, back), ZANT_NO_ERROR);
    EXPECT_EQ(std::vector<float>(back, back + 16), matrix);
    // Reuses the buffer that still holds the post matrix, so the identity below has to come from
    // this call: setting one matrix leaves the other at its default.
    EXPECT_EQ(zantGetPreMatrix(context(), 1, back), ZANT_NO_ERROR);
    EXPECT_EQ(std::vector<float>(back, back + 16), identityMatrix());
    EXPECT_EQ(zantGetExtTransparencyOffset(context(), 1, &offset), ZANT_NO_ERROR);
    EXPECT_EQ(offset, -0.375f);
}

TEST_F(ChipOptions, TheSamplePositionWritesXThenY) {
    home_.setTrace(true);
    EXPECT_EQ(zantSetExtMSAASamplePos(context(), 0, 0.5f, -0.5f), ZANT_NO_ERROR);
    std::vector<std::string> names;
    for (const auto& write : registryWrites(home_))
        if (write.op == "setValue")
            names.push_back(write.name);
    // The order matters when a write fails: with X first, a refused X means Y has not been touched
    // yet.
    EXPECT_EQ(names, (std::vector<std::string>{"ExtMsaaOffsetX", "ExtMsaaOffsetY"}));
}

TEST_F(ChipOptions, ChipIndicesAndChipValuesStopBelowTheNumberOfChips) {
    home_.setTrace(true);
    const float matrix[16] = {};
    const uint32_t positions[6] = {};
    float x = 0, y = 0;
    // The board has four chips, so 4 is the first index out of range. Getters and setters apply
    // the same limit.
    EXPECT_EQ(zantSetPreMatrix(context(), 4, matrix), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantSetIntMSAASamplePositions(context(), 4, positions), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetExtMSAASamplePos(context(), 4, &x, &y), ZANT_INVALID_PARAMETER);
    // The chip itself is valid here and the value is not: the value names another chip and so has
    // the same limit as an index.
    for (uint32_t chip = 0; chip < 4; ++chip)
        EXPECT_EQ(zantSetMatricesSameAsChip(context(), chip, 4), ZANT_INVALID_PARAMETER);
    // This value may equal the number of chips: 4 is accepted below and 5 is refused, whereas a
    // chip index stops at 3.
    EXPECT_EQ(zantSetExtMSAASamples(context(), 5), ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(registryWrites(home_).empty());
    // Placed after the check for an empty trace, because this call does write.
    EXPECT_EQ(zantSetExtMSAASamples(context(), 4), ZANT_NO_ERROR);
}

TEST_F(ChipOptions, WithoutAChipCountEveryChipIndexIsRejected) {
    // Makes the query for the number of chips fail while the other board calls go on working.
    home_.setFault("escape=0x6000060:0x8000000A:fail");
    home_.setTrace(true);
    float matrix[16] = {};
    uint32_t same = 0;
    // Even chip 0 is refused, so an unknown count acts as 0 and not as one chip.
    EXPECT_EQ(zantGetPreMatrix(context(), 0, matrix), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantSetExtTransparencyOffset(context(), 0, 1.0f), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetMatricesSameAsChip(context(), 0, &same), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantSetExtMSAASamples(context(), 1), ZANT_INVALID_PARAMETER);
    // With a count of 0 the sample setting may still be 0, so this is the one setter here that
    // gets through, and it accounts for the single write below.
    EXPECT_EQ(zantSetExtMSAASamples(context(), 0), ZANT_NO_ERROR);
    EXPECT_EQ(registryWrites(home_).size(), 1u);
    // The count is asked for again, and cached once the driver answers.
    home_.clearFaults();
    // Chip 3 becomes valid as soon as the driver answers, in the same context: the earlier failure
    // was not kept as the count.
    EXPECT_EQ(zantGetPreMatrix(context(), 3, matrix), ZANT_NO_ERROR);
    EXPECT_EQ(context()->numChips, 4u);
}

TEST_F(ChipOptions, AFailingWriteOfXLeavesYAsItWas) {
    // Stores known values first, so the check below can tell a kept value from a default of 0.
    ASSERT_EQ(zantSetExtMSAASamplePos(context(), 1, 1.0f, 2.0f), ZANT_NO_ERROR);
    // The key can still be read, so the getter afterwards shows what was really left in the
    // registry.
    home_.setFault("registry=readonly:" + chipKey(context(), 1));
    EXPECT_EQ(zantSetExtMSAASamplePos(context(), 1, 3.0f, 4.0f), ZANT_INVALID_PARAMETER);
    float x = 0, y = 0;
    EXPECT_EQ(zantGetExtMSAASamplePos(context(), 1, &x, &y), ZANT_NO_ERROR);
    EXPECT_EQ(x, 1.0f);
    // Had the setter gone on after the failure, or returned success, the caller could be left with
    // a position made of two different settings.
    EXPECT_EQ(y, 2.0f);
}

TEST_F(ChipOptions, NullArraysAreInvalidParameters) {
    // Chip 0 is valid on this board, so the result comes from the null pointer and not from the
    // index.
    EXPECT_EQ(zantSetPreMatrix(context(), 0, nullptr), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetPostMatrix(context(), 0, nullptr), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetIntMSAASamplePositions(context(), 0, nullptr), ZANT_INVALID_PARAMETER);
    float x = 0;
    // Both pointers are required; one good pointer does not get the caller half of the position.
    EXPECT_EQ(zantGetExtMSAASamplePos(context(), 0, &x, nullptr), ZANT_INVALID_PARAMETER);
}

// --- the sensor mode -------------------------------------------------------------------------

TEST(SensorMode, GoesToTheDriverByEscape) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    // 4 is one above the highest mode used here, and the empty list below shows that it is refused
    // before the driver is asked.
    EXPECT_EQ(zantSetSensorMode(context.get(), 4), ZANT_INVALID_PARAMETER);
    EXPECT_TRUE(home.escapes().empty());
    EXPECT_EQ(zantSetSensorMode(context.get(), ZANT_SENSOR_MODE_16BIT_MULTISAMPLE), ZANT_NO_ERROR);
    // Narrowed to the board escape, so other escapes the library may send do not affect the count.
    const auto sent = home.escapes(kBoardEscape);
    ASSERT_EQ(sent.size(), 1u);
    // The mode is the third word, and the 16-bit multisample mode is sent as 3.
    EXPECT_EQ(sent[0].in, wordBytes({12, wireValue(BoardSubfunction::SetSensorMode), 3}));
    uint32_t mode = 0;
    EXPECT_EQ(zantGetSensorMode(context.get(), &mode), ZANT_NO_ERROR);
    EXPECT_EQ(mode, 3u);
    // Unlike the options above, the mode has no registry value; the getter's answer has to come
    // from the driver.
    EXPECT_TRUE(registryWrites(home).empty());
}

TEST(SensorMode, AFailedSetIsReported) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Faults the subfunction that sets the mode. The value passed is valid, so the error can come
    // just from the driver's refusal.
    home.setFault("escape=0x6000060:0x80000021:fail");
    EXPECT_EQ(zantSetSensorMode(context.get(), ZANT_SENSOR_MODE_16BIT_MULTISAMPLE),
              ZANT_INVALID_PARAMETER);
}

TEST(SensorMode, AFailedEscapeLeavesTheOutParameter) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // A different subfunction from the one that sets the mode, so reading can fail on its own.
    home.setFault("escape=0x6000060:0x80000022:fail");
    // 99 is not a mode, so finding it unchanged shows that the getter writes its output after the
    // escape has succeeded and not before.
    uint32_t mode = 99;
    EXPECT_EQ(zantGetSensorMode(context.get(), &mode), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(mode, 99u);
}

// --- persistence across processes is in the ktsim tests: a value set by the
// tool is read by the library, and the other way round.

} // namespace
