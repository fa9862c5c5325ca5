// Opening a context: which display device becomes the adapter, the driver's
// registry key path, the caches, and what a null or closed context does.
#include "child_process.h"
#include "kt/zant/context.h"
#include "kt/zant/escape.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kt::platform::escape::BoardSubfunction;
using kt::platform::escape::kBoardEscape;
using kt::platform::escape::kDriverQueryEscape;
using kt::platform::escape::QuerySubfunction;
using kt::sim::AdapterKind;
using kt::sim::DeviceDescription;
using kt::sim::Machine;
using kt::test::ScopedContext;
using kt::test::SimHome;

// What a context must report for one board preset of the simulated machine: device id, chip count
// and whether the model counts as 710 series.
struct BoardPreset {
    const char* preset;
    uint32_t deviceId;
    uint32_t chips;
    bool is710;
};

class BoardPresets : public testing::TestWithParam<BoardPreset> {};

TEST_P(BoardPresets, ContextAnswersForTheBoardModel) {
    SimHome home(GetParam().preset);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // These presets hold a lone board, so the stock flag, the secondary flag and the secondary
    // device context must all be empty together.
    EXPECT_EQ(context->isStockAdapter, 0u);
    EXPECT_EQ(context->hasSecondary, 0u);
    EXPECT_EQ(context->hdcSecondary, nullptr);

    uint32_t id = 0, chips = 0;
    EXPECT_EQ(zantGetDeviceId(context.get(), &id), ZANT_NO_ERROR);
    EXPECT_EQ(id, GetParam().deviceId);
    EXPECT_EQ(zantGetNumChips(context.get(), &chips), ZANT_NO_ERROR);
    EXPECT_EQ(chips, GetParam().chips);
    // Must come before the check of context->deviceId below: this call goes through the cached id
    // and so fills the field.
    EXPECT_EQ(kt::zant::zantIs710Series(context.get()), GetParam().is710);
    // zantGetDeviceId leaves the cache alone; only the cache itself fills it.
    EXPECT_EQ(context->deviceId, GetParam().deviceId);
}

INSTANTIATE_TEST_SUITE_P(
    Models, BoardPresets,
    testing::Values(BoardPreset{"710d-64", 0x501, 2, true}, BoardPreset{"710q-64", 0x502, 4, true},
                    BoardPreset{"710d-128", 0x503, 2, true},
                    BoardPreset{"710q-128", 0x504, 4, true}, BoardPreset{"720d", 0x507, 2, false},
                    BoardPreset{"720q", 0x508, 4, false}, BoardPreset{"725d", 0x509, 2, false},
                    BoardPreset{"725q", 0x50A, 4, false}),
    [](const auto& p) {
        std::string name = p.param.preset;
        // gtest allows no hyphen in a test name, so "710d-64" becomes "Vantix710d_64".
        std::replace(name.begin(), name.end(), '-', '_');
        return "Vantix" + name;
    });

// ---------------------------------------------------------------------------
// Adapter discovery over hand-made device lists
// ---------------------------------------------------------------------------

DeviceDescription device(std::string deviceString, AdapterKind kind, uint32_t number) {
    DeviceDescription d;
    // Numbers start at 1, so the device at index 0 is \\.\DISPLAY1. The number is what tells two
    // devices with the same description apart.
    d.deviceName = "\\\\.\\DISPLAY" + std::to_string(number);
    d.deviceString = std::move(deviceString);
    d.kind = kind;
    // Id and chip count depend on the kind alone: any board made here answers as 0x508 with four
    // chips, whatever model its name says. Discovery tests must therefore identify a device by its
    // strings and not by its id.
    d.deviceId = kind == AdapterKind::Board ? 0x508 : 0x4E48;
    d.chips = kind == AdapterKind::Board ? 4 : 1;
    // The number ends the key path, so the path in a context shows which device was taken as
    // primary.
    d.driverKey = "SYSTEM\\CurrentControlSet\\Control\\Video\\{TEST}\\000" + std::to_string(number);
    d.driverVersion = "6.14.10.6543";
    return d;
}

// A device list in enumeration order and the result expected from it. Primary and secondary are
// indexes into the list, with -1 where there should be none.
struct DiscoveryCase {
    const char* name;
    std::vector<std::pair<std::string, AdapterKind>> devices; // in enumeration order
    int primary;                                              // index into devices, -1: none
    bool stock;
    int secondary; // index into devices, -1: none
};

class AdapterDiscovery : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(AdapterDiscovery, FirstMatchingDeviceBecomesThePrimary) {
    const DiscoveryCase& c = GetParam();
    SimHome home("720q");
    // Starts from the preset's machine and replaces only its device list, so the rest of the
    // description stays valid.
    Machine machine = home.machine();
    machine.devices.clear();
    for (size_t i = 0; i < c.devices.size(); ++i)
        machine.devices.push_back(device(c.devices[i].first, c.devices[i].second, uint32_t(i + 1)));
    home.setMachine(machine);

    ScopedContext context;
    // Without a matching primary, opening must fail as a whole. The return also keeps -1 from
    // being used as an index below.
    if (c.primary < 0) {
        EXPECT_EQ(context.get(), nullptr);
        return;
    }
    ASSERT_NE(context.get(), nullptr);
    EXPECT_STREQ(context->device.deviceString, c.devices[size_t(c.primary)].first.c_str());
    EXPECT_EQ(context->isStockAdapter, c.stock ? 1u : 0u);
    // The key path must belong to the device that was taken, so the driver was asked through the
    // right device context.
    EXPECT_EQ(std::string(context->driverKeyPath), machine.devices[size_t(c.primary)].driverKey);
    // The secondary flag, description and device context must agree; the rest of the test checks
    // them as one unit.
    EXPECT_EQ(context->hasSecondary, c.secondary >= 0 ? 1u : 0u);
    if (c.secondary >= 0) {
        EXPECT_STREQ(context->deviceSecondary.deviceString,
                     c.devices[size_t(c.secondary)].first.c_str());
        EXPECT_NE(context->hdcSecondary, nullptr);
    } else {
        EXPECT_EQ(context->hdcSecondary, nullptr);
    }
}

// The kind is what the simulated machine is told about a device, while discovery goes by the name:
// the CaseMatters row has kind B, but its name is no exact table row, so no context opens.
constexpr auto B = AdapterKind::Board;
constexpr auto S = AdapterKind::Stock;
constexpr auto O = AdapterKind::Other;

// Each row pins one rule of the walk. Enumeration order decides, not the kind: a stock adapter
// ahead of a board wins. The secondary head is found independently of the primary, so it may come
// first, as in SecondaryBeforeItsPrimary, where index 0 is the secondary and index 1 the primary.
// A secondary head alone opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Tables, AdapterDiscovery,
    testing::Values(
        DiscoveryCase{"OneTrailingBlankMatchesItsOwnRow", {{"RADEON 9800 PRO ", S}}, 0, true, -1},
        DiscoveryCase{"TwoTrailingBlanksMatchNoRow", {{"RADEON 9800 PRO  ", S}}, -1, false, -1},
        DiscoveryCase{"TwoBlankRowIsItsOwnName",
                      {{"ALL-IN-WONDER 9800 SERIES  ", S}, {"RADEON 9800 PRO", S}},
                      0,
                      true,
                      -1},
        DiscoveryCase{"CaseMatters", {{"Brenmoor Corvalt Vantix 720Q", B}}, -1, false, -1},
        DiscoveryCase{"X1900HasNoBlankFreeRow", {{"Radeon X1900 Series", S}}, -1, false, -1},
        DiscoveryCase{"OtherAdaptersAreSkipped",
                      {{"Standard VGA Graphics Adapter", O}, {"Brenmoor Corvalt Vantix 725d", B}},
                      1,
                      false,
                      -1},
        DiscoveryCase{"StockBeforeBoardOpensTheStockAdapter",
                      {{"RADEON 9800 PRO", S},
                       {"RADEON 9800 PRO - Secondary", S},
                       {"Brenmoor Corvalt Vantix 720q", B}},
                      0,
                      true,
                      1},
        DiscoveryCase{"FirstBoardWins",
                      {{"Brenmoor Corvalt Vantix 710d", B}, {"Brenmoor Corvalt Vantix 725q", B}},
                      0,
                      false,
                      -1},
        DiscoveryCase{
            "BoardAloneHasNoSecondary", {{"Brenmoor Corvalt Vantix 720d", B}}, 0, false, -1},
        DiscoveryCase{
            "BoardTakesALaterStockSecondaryHead",
            {{"Brenmoor Corvalt Vantix 720q", B}, {"RADEON X850 Series - Secondary  ", S}},
            0,
            false,
            1},
        DiscoveryCase{"SecondaryBeforeItsPrimary",
                      {{"Radeon X1800 Series Secondary", S}, {"Radeon X1800 Series ", S}},
                      1,
                      true,
                      0},
        DiscoveryCase{"FirstSecondaryWins",
                      {{"RADEON X800 XT", S},
                       {"RADEON X800 XT Secondary", S},
                       {"RADEON X800 PRO Secondary", S}},
                      0,
                      true,
                      1},
        DiscoveryCase{
            "SecondaryAloneIsNoAdapter", {{"RADEON 9800 - Secondary", S}}, -1, false, -1}),
    [](const auto& p) { return std::string(p.param.name); });

// A matching device whose device context cannot be made is not taken: the
// walk goes on, so a context is never bound to no device.
TEST(AdapterDiscovery, ADeviceWithoutADeviceContextIsNotTaken) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, AdapterKind>> devices;
        // Counted from 0 like the list and passed unchanged to the no-dc fault, whereas the
        // display names count from 1.
        std::vector<int> withoutContext; // device indexes
        int primary;                     // -1: no context at all
        int secondary;
    };
    // In the last case the head at index 1 has no device context, so the secondary becomes index 2
    // while the primary stays index 0. The same skipping thus holds for both roles.
    const Case cases[] = {
        {"LaterBoard",
         {{"Brenmoor Corvalt Vantix 720q", B}, {"Brenmoor Corvalt Vantix 725d", B}},
         {0},
         1,
         -1},
        {"NoOtherAdapter", {{"Brenmoor Corvalt Vantix 720q", B}}, {0}, -1, -1},
        {"LaterBoardAfterAStockAdapter",
         {{"RADEON 9800 PRO", S}, {"Brenmoor Corvalt Vantix 720d", B}},
         {0},
         1,
         -1},
        {"LaterSecondaryHead",
         {{"RADEON X800 XT", S}, {"RADEON X800 XT Secondary", S}, {"RADEON X800 PRO Secondary", S}},
         {1},
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets up its own home and machine, because the faults differ from case to case.
        SimHome home("720q");
        Machine machine = home.machine();
        machine.devices.clear();
        for (size_t i = 0; i < c.devices.size(); ++i)
            machine.devices.push_back(
                device(c.devices[i].first, c.devices[i].second, uint32_t(i + 1)));
        home.setMachine(machine);
        for (int index : c.withoutContext)
            home.setFault("no-dc=" + std::to_string(index));

        ScopedContext context;
        if (c.primary < 0) {
            EXPECT_EQ(context.get(), nullptr);
            // Goes on to the next case; a return would silently skip the remaining ones.
            continue;
        }
        ASSERT_NE(context.get(), nullptr);
        EXPECT_NE(context->hdc, nullptr);
        // The display name is unique in the list, so it proves which device was taken.
        EXPECT_EQ(std::string(context->device.deviceName),
                  machine.devices[size_t(c.primary)].deviceName);
        EXPECT_EQ(std::string(context->driverKeyPath),
                  machine.devices[size_t(c.primary)].driverKey);
        EXPECT_EQ(context->hasSecondary, c.secondary >= 0 ? 1u : 0u);
        if (c.secondary >= 0) {
            EXPECT_EQ(std::string(context->deviceSecondary.deviceName),
                      machine.devices[size_t(c.secondary)].deviceName);
        }
    }
}

TEST(AdapterDiscovery, NoDevicesAtAllMeansNoContext) {
    SimHome home("720q");
    home.setFault("no-adapters");
    EXPECT_EQ(zantInit(), nullptr);
}

TEST(AdapterDiscovery, InitDisplayIgnoresTheName) {
    // The stock adapter comes first in this preset, so each call below has to open it, even when
    // the name given is that of another display.
    SimHome home("stock-before-board");
    ScopedContext reference;
    ASSERT_NE(reference.get(), nullptr);
    // The cast is needed for the list to compile: a bare nullptr has its own type, and the element
    // type could not be deduced.
    for (const char* name : {"\\\\.\\DISPLAY3", "", "no such display", (const char*)nullptr}) {
        ZantContext context = zantInitDisplay(name);
        ASSERT_NE(context, nullptr);
        EXPECT_STREQ(context->device.deviceName, reference->device.deviceName);
        EXPECT_EQ(context->isStockAdapter, 1u);
        // These contexts are not held by a ScopedContext, so each one is closed by hand.
        zantTakedown(context);
    }
}

TEST(AdapterDiscovery, InvalidMachineDescriptionMeansNoContextAndOneMessage) {
    SimHome home("720q");
    {
        // The inner block ends with the file closed, so the broken text is on disk before the
        // first context is opened.
        FILE* file = std::fopen(home.file("machine.json").c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The JSON stops inside the device list, so parsing fails rather than giving an empty
        // list.
        std::fputs("{ \"devices\": [ \n", file);
        std::fclose(file);
    }
    testing::internal::CaptureStderr();
    ZantContext first = zantInit();
    // The second attempt has to fail too, but without repeating the message; the newline count
    // below checks that.
    ZantContext second = zantInit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(err.find(home.file("machine.json")), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// ---------------------------------------------------------------------------
// The driver's registry key path
// ---------------------------------------------------------------------------

TEST(DriverKeyPath, LongestPathFillsTheAnswer) {
    SimHome home("720q");
    Machine machine = home.machine();
    std::string path = "SYSTEM\\";
    // "SYSTEM\" has 7 characters, so 1276 times k fill it up to 1283. With its NUL that is 1284
    // bytes, which is the 1288-byte answer less the 4 bytes ahead of the path.
    path.resize(1283, 'k');
    machine.devices[0].driverKey = path;
    home.setMachine(machine);

    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(std::string(context->driverKeyPath), path);
    // The OpenGL path is 7 characters longer, 1290 in all, so it needs more room than the driver's
    // path and must not be cut.
    EXPECT_EQ(std::string(context->openGLKeyPath), path + "\\OpenGL");
}

TEST(DriverKeyPath, AnswerWithoutNulGivesItsFirst1283Characters) {
    SimHome home("720q");
    home.setFault("path-no-nul");
    // Fault and trace must be on before the context is opened, since the path query is sent while
    // opening.
    home.setTrace(true);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);

    const auto queries = home.escapes(kDriverQueryEscape);
    ASSERT_EQ(queries.size(), 1u);
    const auto& answer = queries[0].out;
    ASSERT_EQ(answer.size(), 1288u);
    // Confirms that the fault did its work: none of the 1284 bytes after the first 4 is zero.
    // Otherwise the test would pass without trying the case.
    ASSERT_EQ(std::find(answer.begin() + 4, answer.end(), 0), answer.end());
    // Takes bytes 4 to 1286. The last byte of the answer is left out, so an unterminated path is
    // one character shorter than the space it came in.
    const std::string expected(answer.begin() + 4, answer.begin() + 4 + 1283);
    EXPECT_EQ(std::string(context->driverKeyPath), expected);
    EXPECT_EQ(std::string(context->openGLKeyPath), expected + "\\OpenGL");
}

// ---------------------------------------------------------------------------
// Caches
// ---------------------------------------------------------------------------

TEST(Caches, ChipCountIsAskedOnceAndAgainAfterAFailure) {
    SimHome home("725d");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    // Fails the chip count request. A count of 0 means unknown and is not kept, so both calls
    // below ask the driver and the trace shows two escapes.
    home.setFault("escape=0x6000060:0x8000000A:fail");
    EXPECT_EQ(kt::zant::zantCachedNumChips(context.get()), 0u);
    EXPECT_EQ(kt::zant::zantCachedNumChips(context.get()), 0u);
    EXPECT_EQ(home.escapes(kBoardEscape).size(), 2u);

    home.clearFaults();
    // This call asks a third time and stores 2; the next one is answered from the cache, so the
    // total stays at three.
    EXPECT_EQ(kt::zant::zantCachedNumChips(context.get()), 2u);
    EXPECT_EQ(kt::zant::zantCachedNumChips(context.get()), 2u);
    EXPECT_EQ(home.escapes(kBoardEscape).size(), 3u);
}

TEST(Caches, DeviceIdIsAskedOnceAndAgainAfterAFailure) {
    SimHome home("710q-128");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    home.setFault("escape=0x6000060:0x80000009:fail");
    EXPECT_EQ(kt::zant::zantCachedDeviceId(context.get()), 0u);
    // The cached id is still 0, so this asks a second time, fails again and answers false.
    EXPECT_FALSE(kt::zant::zantIs710Series(context.get()));
    home.clearFaults();
    // The third request succeeds and stores 0x504. The call after it uses the cache, which leaves
    // three escapes in all.
    EXPECT_TRUE(kt::zant::zantIs710Series(context.get()));
    EXPECT_EQ(kt::zant::zantCachedDeviceId(context.get()), 0x504u);
    EXPECT_EQ(home.escapes(kBoardEscape).size(), 3u);
}

TEST(Caches, UnnamedIdsAreNot710Series) {
    // These ids lie just below the 710 range of 0x501 to 0x504 and in the gap before 0x507, so a
    // check such as "below 0x507" would fail here.
    for (uint32_t id : {0x500u, 0x505u, 0x506u}) {
        SimHome home("720q");
        Machine machine = home.machine();
        // Only the id changes. The device keeps its name, so discovery still takes it and the
        // answer depends on the id.
        machine.devices[0].deviceId = id;
        home.setMachine(machine);
        ScopedContext context;
        ASSERT_NE(context.get(), nullptr);
        EXPECT_FALSE(kt::zant::zantIs710Series(context.get())) << std::hex << id;
    }
}

TEST(Caches, StockAdapterHasOneChipWithoutAskingTheDriver) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);
    // The count of 1 for a stock adapter is fixed, and the empty trace shows that no request was
    // made for it.
    EXPECT_EQ(kt::zant::zantCachedNumChips(context.get()), 1u);
    EXPECT_TRUE(home.escapes().empty());
}

// ---------------------------------------------------------------------------
// Lifetime and bad handles
// ---------------------------------------------------------------------------

TEST(Lifetime, TakedownReleasesTheDeviceContexts) {
    SimHome home("board-before-stock");
    // Opened without a ScopedContext because the test closes it itself; a second takedown at the
    // end of the scope must not happen.
    ZantContext context = zantInit();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->hasSecondary, 1u);
    // The handles are copied out first, since the context must not be read after zantTakedown.
    kt::platform::DeviceContext primary = context->hdc;
    kt::platform::DeviceContext secondary = context->hdcSecondary;
    zantTakedown(context);
    // Tracing starts only after the takedown, so any escape found below was sent through a
    // released handle.
    home.setTrace(true);

    // A released device context reaches no driver any more.
    uint32_t id = 0;
    EXPECT_FALSE(kt::zant::escape::boardGet<BoardSubfunction::GetDeviceId>(primary, &id));
    unsigned char answer[12];
    // This call gives no result to check, so the empty trace is the only proof for the secondary
    // handle. The 12 is the size of the answer buffer.
    kt::zant::escape::sendDriverQuery(secondary, QuerySubfunction::GetDeviceId, 0, nullptr, 0, 12,
                                      answer);
    EXPECT_TRUE(home.escapes().empty());
}

TEST(Lifetime, NullContextIsRefusedEverywhere) {
    uint32_t a = 7, b = 7, c = 7;
    EXPECT_EQ(zantGetDeviceId(nullptr, &a), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetNumChips(nullptr, &a), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetDriverVersion(nullptr, &a, &b, &c), ZANT_INVALID_PARAMETER);
    // 7 + 7 + 7 = 21: none of the refused calls wrote to its out parameters.
    EXPECT_EQ(a + b + c, 21u);
    // Closing a null context must simply return; the test passes if this does not crash.
    zantTakedown(nullptr);
}

TEST(Lifetime, NullOutParametersAreRefused) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t a = 0;
    EXPECT_EQ(zantGetDeviceId(context.get(), nullptr), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(zantGetNumChips(context.get(), nullptr), ZANT_INVALID_PARAMETER);
    // The middle pointer alone is null, so a check of just the first or last one would not be
    // enough.
    EXPECT_EQ(zantGetDriverVersion(context.get(), &a, nullptr, &a), ZANT_INVALID_PARAMETER);
}

TEST(Lifetime, SeveralContextsAreIndependent) {
    SimHome home("720q");
    ScopedContext first;
    ScopedContext second;
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    EXPECT_NE(first->hdc, second->hdc);
    // Given character data, EXPECT_NE compares addresses: each context has its own storage for the
    // path. EXPECT_STREQ then compares the text, which is the same because both opened the same
    // device.
    EXPECT_NE(first->driverKeyPath, second->driverKeyPath);
    EXPECT_STREQ(first->driverKeyPath, second->driverKeyPath);
}

// ---------------------------------------------------------------------------
// Two processes on one machine
// ---------------------------------------------------------------------------

TEST(SharedMachine, AnotherProcessChangesWhatAnOpenContextSees) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // The path from the open context serves as the registry key that the other process writes to.
    const std::string key = context->driverKeyPath;

    auto result = kt::test::runKtsim({"reg", "set", key, "DriverVersion", "sz", "7.1.2.3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    uint32_t major = 0, minor = 0, build = 0;
    EXPECT_EQ(zantGetDriverVersion(context.get(), &major, &minor, &build), ZANT_NO_ERROR);
    EXPECT_EQ(major * 10000 + minor * 100 + build, 70102u);

    // A fault switched on by the other process also reaches this open context. zantGetDeviceId
    // asks the driver each time, so no earlier answer can hide it.
    result = kt::test::runKtsim({"fault", "on", "escape=0x6000060:0x80000009:fail"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    uint32_t id = 0;
    EXPECT_EQ(zantGetDeviceId(context.get(), &id), ZANT_INVALID_PARAMETER);
}

TEST(SharedMachine, ContextsInTwoProcessesAtOnce) {
    SimHome home("725q");
    constexpr int kChildren = 2;
    kt::test::ChildProcess children[kChildren];
    // All children are started before any is waited for, so that their loops can overlap.
    for (kt::test::ChildProcess& child : children)
        child = kt::test::startChild([] {
            bool ok = true;
            // Opens and closes a context up to 200 times and stops at the first wrong answer, so
            // one bad round decides the exit code.
            for (int i = 0; i < 200 && ok; ++i) {
                ZantContext context = zantInit();
                uint32_t id = 0, chips = 0;
                // The order of the conditions matters: a null context ends the test before it is
                // used, and each value is compared only after its call succeeded.
                ok = context != nullptr && zantGetDeviceId(context, &id) == 0 && id == 0x50A &&
                     zantGetNumChips(context, &chips) == 0 && chips == 4;
                // Also reached when opening failed, which is fine because zantTakedown accepts
                // null.
                zantTakedown(context);
            }
            // The child reports through its exit code, since a gtest failure recorded there would
            // not reach the parent.
            return ok ? 0 : 1;
        });
    // Each child must end by itself with code 0, so a wrong answer and a crash both fail the test.
    for (kt::test::ChildProcess& child : children)
        EXPECT_EQ(child.wait(), kt::test::ChildExit::exitedWith(0));
}

} // namespace
