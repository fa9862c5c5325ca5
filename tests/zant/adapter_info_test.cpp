// Device id, number of chips and driver version on both kinds of adapter.
#include "kt/zant/context.h"
#include "seam/escape_codes.h"
#include "zant_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

using kt::platform::escape::kDriverQueryEscape;
using kt::platform::escape::QuerySubfunction;
using kt::platform::escape::wireValue;
using kt::test::ScopedContext;
using kt::test::SimHome;
using kt::test::wordBytes;

TEST(StockAdapter, DeviceIdComesFromTheDriverQueryEscape) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    ASSERT_EQ(context->isStockAdapter, 1u);
    // Tracing starts only once the context is open, so the escapes sent while opening it do not
    // count towards the single one expected below.
    home.setTrace(true);

    uint32_t id = 0;
    EXPECT_EQ(zantGetDeviceId(context.get(), &id), ZANT_NO_ERROR);
    // The expected id comes from the simulated machine's description, so the test does not depend
    // on the value that the profile holds.
    EXPECT_EQ(id, home.machine().devices[0].deviceId);

    const auto sent = home.escapes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, kDriverQueryEscape);
    // The request is compared byte for byte: four words with the subfunction in second place, and
    // a 12-byte reply buffer.
    EXPECT_EQ(sent[0].in, wordBytes({16, wireValue(QuerySubfunction::GetDeviceId), 0, 0}));
    EXPECT_EQ(sent[0].outSize, 12);
}

TEST(StockAdapter, OneChipWithoutTheDriverAndNoDriverVersion) {
    SimHome home("radeon-9800pro");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    home.setTrace(true);

    uint32_t chips = 0, a = 0, b = 0, c = 0;
    EXPECT_EQ(zantGetNumChips(context.get(), &chips), ZANT_NO_ERROR);
    EXPECT_EQ(chips, 1u);
    EXPECT_EQ(zantGetDriverVersion(context.get(), &a, &b, &c), ZANT_FUNCTION_NOT_SUPPORTED);
    // An empty trace shows that both answers, the single chip and the refusal, came from the
    // library without a call to the driver.
    EXPECT_TRUE(home.trace().empty());
}

TEST(BoardAdapter, FailedChipQueryLeavesTheOutParameter) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Set after the context is open, so the fault meets only the query under test.
    home.setFault("escape=0x6000060:0x8000000A:fail");
    // The 99 is a marker that must survive the failed call, as the last check shows.
    uint32_t chips = 99;
    EXPECT_EQ(zantGetNumChips(context.get(), &chips), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(chips, 99u);
}

// "DriverVersion" as the registry holds it, and what the library makes of it.
struct VersionCase {
    const char* name;
    const char* type; // as `ktsim reg set` takes it
    const char* value;
    int32_t result;
    uint32_t major, minor, build; // expected out-parameters (99 = untouched)
};

class DriverVersion : public testing::TestWithParam<VersionCase> {};

// Versions of unusual length: read into a buffer of the right size whatever
// their length, without a NUL of their own too.
std::string hexRepeat(const char* pair, size_t times) {
    // Each pair of digits is one byte of the value, so the second argument counts bytes:
    // hexRepeat("78", 2) gives "7878".
    std::string hex;
    for (size_t i = 0; i < times; ++i)
        hex += pair;
    return hex;
}
// The version is 7 characters long, so the text has 507 before its NUL.
const std::string kLongVersion = "7.2.5.9" + std::string(500, 'x');
// The 14 leading digits are 7 bytes, and 249 more make 256. The next two constants reach 257 and
// 4000 in the same way, to cover both sides of 256 and a far larger value. The cases below keep
// pointers into these strings, which works because they live until the program ends.
const std::string kBinaryOf256 = "372e322e352e39" + hexRepeat("78", 249);
const std::string kBinaryOf257 = "372e322e352e39" + hexRepeat("78", 250);
const std::string kBinaryOf4000 = "372e322e352e39" + hexRepeat("78", 3993);

TEST_P(DriverVersion, ParsesFourNumbersAndKeepsThree) {
    const VersionCase& c = GetParam();
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // The value goes under the key path held by the open context, so the context has to exist
    // first; the version is then read from the registry at the time of the call.
    auto set = kt::test::runKtsim(
        {"reg", "set", context->driverKeyPath, "DriverVersion", c.type, c.value});
    ASSERT_EQ(set.exitCode, 0) << set.err;

    // The numbers are stored one by one as they are converted, so those before a bad one arrive
    // and the rest keep 99: "6.14.-10.1" gives 6, 14, 99.
    uint32_t major = 99, minor = 99, build = 99;
    EXPECT_EQ(zantGetDriverVersion(context.get(), &major, &minor, &build), c.result);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
}

// Success needs four numbers although only three are returned, so "6.14.10" fills all the outputs
// and still fails. The limit is that of 32 bits: 4294967295 is accepted, while 4294967296 as the
// minor number stops the parse there and leaves 6, 99, 99.
INSTANTIATE_TEST_SUITE_P(
    Values, DriverVersion,
    testing::Values(
        VersionCase{"FourNumbers", "sz", "6.14.10.6543", ZANT_NO_ERROR, 6, 14, 10},
        VersionCase{"ThreeNumbers", "sz", "6.14.10", ZANT_DEVICE_NOT_FOUND, 6, 14, 10},
        VersionCase{"NotANumber", "sz", "six.fourteen", ZANT_DEVICE_NOT_FOUND, 99, 99, 99},
        VersionCase{"Empty", "sz", "", ZANT_DEVICE_NOT_FOUND, 99, 99, 99},
        VersionCase{"TrailingTextIsIgnored", "sz", "8.1.2.3 beta", ZANT_NO_ERROR, 8, 1, 2},
        // Text stored without its NUL: read safely, parsed all the same.
        VersionCase{"BinaryWithoutNul", "binary", "362e31342e31302e31", ZANT_NO_ERROR, 6, 14, 10},
        VersionCase{"TypeIsNotChecked", "dword", "0x0A", ZANT_DEVICE_NOT_FOUND, 99, 99, 99},
        VersionCase{"LargestNumbers", "sz", "4294967295.4294967295.4294967295.4294967295",
                    ZANT_NO_ERROR, 4294967295u, 4294967295u, 4294967295u},
        VersionCase{"BlanksAndPlusSignsAsScanfReadsThem", "sz", " +6. 14.\t10.1", ZANT_NO_ERROR, 6,
                    14, 10},
        // A number that does not fit 32 bits is a failed conversion at that number.
        VersionCase{"MajorTooLarge", "sz", "99999999999.1.2.3", ZANT_DEVICE_NOT_FOUND, 99, 99, 99},
        VersionCase{"MinorOneTooLarge", "sz", "6.4294967296.1.2", ZANT_DEVICE_NOT_FOUND, 6, 99, 99},
        VersionCase{"FourthTooLarge", "sz", "6.14.10.18446744073709551617", ZANT_DEVICE_NOT_FOUND,
                    6, 14, 10},
        // A version has no negative numbers: "-1" is no 4294967295.
        VersionCase{"NegativeMajor", "sz", "-1.2.3.4", ZANT_DEVICE_NOT_FOUND, 99, 99, 99},
        VersionCase{"NegativeBuild", "sz", "6.14.-10.1", ZANT_DEVICE_NOT_FOUND, 6, 14, 99},
        VersionCase{"LongText", "sz", kLongVersion.c_str(), ZANT_NO_ERROR, 7, 2, 5},
        VersionCase{"BinaryOf256Bytes", "binary", kBinaryOf256.c_str(), ZANT_NO_ERROR, 7, 2, 5},
        VersionCase{"BinaryOf257Bytes", "binary", kBinaryOf257.c_str(), ZANT_NO_ERROR, 7, 2, 5},
        VersionCase{"BinaryOf4000Bytes", "binary", kBinaryOf4000.c_str(), ZANT_NO_ERROR, 7, 2, 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DriverVersionErrors, MissingValueIsDeviceNotFound) {
    SimHome home("720q");
    kt::sim::Machine machine = home.machine();
    // The machine is changed before the context is opened, so that the context takes up the
    // altered driver key.
    machine.devices[0].driverKey += "\\Elsewhere";
    home.setMachine(machine);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Storing another value makes the key exist. Only "DriverVersion" is then missing, which gives
    // a different error from a key that cannot be opened.
    auto made = kt::test::runKtsim({"reg", "set", context->driverKeyPath, "Other", "dword", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(zantGetDriverVersion(context.get(), &a, &b, &c), ZANT_DEVICE_NOT_FOUND);
}

TEST(DriverVersionErrors, UnreachableDriverKeyIsInvalidParameter) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // The context already holds its key path, so the failure arises when the version call tries to
    // open the key, and the result is an invalid parameter instead of a missing device.
    home.setFault("registry=unreachable");
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(zantGetDriverVersion(context.get(), &a, &b, &c), ZANT_INVALID_PARAMETER);
}

TEST(DriverVersionErrors, ReadOnlyRegistryStillReads) {
    SimHome home("720q");
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    // Reading the version must not ask for write access to the key, or this fault would make it
    // fail.
    home.setFault("registry=readonly");
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(zantGetDriverVersion(context.get(), &a, &b, &c), ZANT_NO_ERROR);
    // Checks three numbers at once: 6 * 10000 + 14 * 100 + 10 = 61410.
    EXPECT_EQ(a * 10000 + b * 100 + c, 61410u);
}

} // namespace

namespace {

// Reading "DriverVersion" while another process writes to the registry, and
// after the registry could not be opened for a while.
TEST(DriverVersionRegistry, AWriterHoldingTheRegistryDoesNotStopReads) {
    SimHome home("720q");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(home.file("registry.db").c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write. It is held
    // until the ROLLBACK, so the context is opened and the version read while another connection
    // is the writer.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t major = 0, minor = 0, build = 0;
    EXPECT_EQ(zantGetDriverVersion(context.get(), &major, &minor, &build), ZANT_NO_ERROR);
    // Nothing was written in the transaction, so this only gives up the lock.
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST(DriverVersionRegistry, ARegistryThatCouldNotBeOpenedIsToldAndTriedAgain) {
    SimHome home("720q");
    const std::string file = home.file("registry.db");
    std::filesystem::rename(file, file + ".away");
    std::filesystem::create_directory(file); // cannot be opened as a database
    // The context must open even though the registry cannot be read at this point.
    ScopedContext context;
    ASSERT_NE(context.get(), nullptr);
    uint32_t major = 0, minor = 0, build = 0;
    // Capturing starts after the context is open, so the exact comparison covers only what the
    // version call prints: the message once, and nothing else.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zantGetDriverVersion(context.get(), &major, &minor, &build), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "simulated machine: registry database " + file + ": not a regular file\n");

    // The directory is still empty and can be removed, which frees the name for the real database.
    std::filesystem::remove(file);
    std::filesystem::rename(file + ".away", file);
    // The same context succeeds now, so the earlier failure to open the registry must not be
    // remembered.
    EXPECT_EQ(zantGetDriverVersion(context.get(), &major, &minor, &build), ZANT_NO_ERROR);
}

} // namespace
