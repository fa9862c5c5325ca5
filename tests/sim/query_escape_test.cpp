// The driver query escape 0x7306: the registry path, the device id and the
// stock gamma payload, 0 for success, and refusal of malformed requests.
#include "driver_client.h"
#include "seam/escape_codes.h"
#include "sim_home.h"

#include <gtest/gtest.h>

namespace {

using kt::platform::escape::QuerySubfunction;
using kt::platform::escape::wireValue;
using kt::test::Answer;
using kt::test::Bytes;
using kt::test::DriverClient;
using kt::test::SimHome;
using kt::test::wordAt;
using kt::test::wordBytes;

// The subfunctions as raw words, so that the table of malformed requests can mix them with values
// that are no subfunction at all.
constexpr uint32_t kPath = wireValue(QuerySubfunction::GetRegistryPath);
constexpr uint32_t kDeviceId = wireValue(QuerySubfunction::GetDeviceId);
constexpr uint32_t kStockGamma = wireValue(QuerySubfunction::SetStockGammaRamp);

// Skips the size word and reads up to the first NUL. The answer must therefore be longer than 4
// bytes and hold a terminated path.
std::string pathIn(const Answer& answer) {
    return std::string(reinterpret_cast<const char*>(answer.out.data()) + 4);
}

// Builds a well-formed payload: a size word, 256 entries of 4 bytes and 4 closing zero bytes, 4 +
// 1024 + 4 = 1032. The seed changes only the second byte of an entry, so entry 0 with seed 0x0F is
// 0, 15, 255, 0.
Bytes stockGammaPayload(uint8_t seed) {
    Bytes payload = wordBytes({1032});
    for (uint32_t i = 0; i < 256; ++i)
        payload.insert(payload.end(), {uint8_t(i), uint8_t(i ^ seed), uint8_t(255 - i), 0});
    payload.insert(payload.end(), 4, 0);
    return payload;
}

TEST(QueryEscape, BoardsAnswerTheirDriverKeyPath) {
    SimHome home("720d");
    DriverClient driver;
    const Answer answer = driver.query(kPath, 0, 1288);
    ASSERT_EQ(answer.ret, 0);
    EXPECT_EQ(wordAt(answer.out, 0), 1288u); // the size word stays
    EXPECT_EQ(pathIn(answer), home.machine().devices[0].driverKey);
}

TEST(QueryEscape, StockHeadsAnswerPathAndDeviceId) {
    SimHome home("radeon-9800pro");
    const kt::sim::Machine machine = home.machine();
    // The head number picks both the driver client and the entry in `devices`. Each head has to
    // answer its own driver key, but both report the same device id.
    for (uint32_t head = 0; head < 2; ++head) {
        SCOPED_TRACE(head);
        DriverClient driver(head);
        const Answer path = driver.query(kPath, 0, 1288);
        ASSERT_EQ(path.ret, 0);
        EXPECT_EQ(pathIn(path), machine.devices[head].driverKey);
        const Answer id = driver.query(kDeviceId, 0, 12);
        ASSERT_EQ(id.ret, 0);
        // The 12-byte answer starts with its own size; the id follows in word 1.
        EXPECT_EQ(wordAt(id.out, 0), 12u);
        EXPECT_EQ(wordAt(id.out, 1), 0x4E48u);
    }
}

TEST(QueryEscape, EachHeadKeepsItsStockGammaRamp) {
    SimHome home("radeon-9800pro");
    DriverClient primary(0), secondary(1);
    const Bytes first = stockGammaPayload(0x0F), second = stockGammaPayload(0xF0);
    // Both ramps are stored before either is read back, so a store shared by the heads would show
    // the second ramp in place of the first.
    ASSERT_EQ(primary.query(kStockGamma, 0, 0, first).ret, 0);
    ASSERT_EQ(secondary.query(kStockGamma, 1, 0, second).ret, 0);
    EXPECT_EQ(kt::test::wordBytes(home.driverField("stockGammaRamp", 0)), first);
    EXPECT_EQ(kt::test::wordBytes(home.driverField("stockGammaRamp", 1)), second);
    EXPECT_EQ(home.driverField("stockGammaLoaded", 1), (std::vector<uint32_t>{1}));
}

// The longest path that fits: 4 bytes of size word, 1283 characters and a NUL make exactly 1288,
// which puts the NUL at index 1287.
TEST(QueryEscape, APathOf1283CharactersFillsTheAnswer) {
    SimHome home;
    kt::sim::Machine machine = home.machine();
    machine.devices[0].driverKey = std::string(1283, 'K');
    home.setMachine(machine);
    DriverClient driver;
    const Answer answer = driver.query(kPath, 0, 1288);
    ASSERT_EQ(answer.ret, 0);
    EXPECT_EQ(pathIn(answer), std::string(1283, 'K'));
    EXPECT_EQ(answer.out[1287], 0);
}

struct Malformed {
    const char* what;
    // In order: the size of the whole request in bytes, the subfunction, its parameter, and a word
    // that must be 0. A full gamma request has 16 + 1032 = 1048 in the first.
    std::vector<uint32_t> header;
    // How much of a well-formed gamma payload follows the header. The short gamma row sends 1028
    // with a matching size of 1044, so that the payload length is what is wrong.
    uint32_t payloadBytes;
    uint32_t outSize;
    uint32_t outPresetWord; // what the caller put in output word 0
};

// clang-format off
const Malformed kMalformed[] = {
    {"short header", {12, kPath, 0}, 0, 1288, 1288},
    {"word 0 not the size", {20, kPath, 0, 0}, 0, 1288, 1288},
    {"word 3 not 0", {16, kPath, 0, 1}, 0, 1288, 1288},
    {"unknown subfunction", {16, 0x110005, 0, 0}, 0, 1288, 1288},
    {"path: parameter not 0", {16, kPath, 1, 0}, 0, 1288, 1288},
    {"path: output too small", {16, kPath, 0, 0}, 0, 1000, 1000},
    {"path: size word not preset", {16, kPath, 0, 0}, 0, 1288, 0},
    {"path: payload sent", {20, kPath, 0, 0}, 4, 1288, 1288},
    {"device id: output too large", {16, kDeviceId, 0, 0}, 0, 16, 16},
    {"device id: size word wrong", {16, kDeviceId, 0, 0}, 0, 12, 8},
    {"gamma: payload too short", {1044, kStockGamma, 0, 0}, 1028, 0, 0},
    {"gamma: output 2", {1048, kStockGamma, 2, 0}, 1032, 0, 0},
    {"gamma: output buffer given", {1048, kStockGamma, 0, 0}, 1032, 4, 4},
};
// clang-format on

TEST(QueryEscape, MalformedRequestsAnswerFailure) {
    SimHome home;
    DriverClient driver;
    for (const Malformed& request : kMalformed) {
        SCOPED_TRACE(request.what);
        Bytes in = wordBytes(request.header);
        const Bytes payload = stockGammaPayload(0);
        in.insert(in.end(), payload.begin(), payload.begin() + request.payloadBytes);
        // The output buffer starts with known contents and is compared whole afterwards, so a
        // refused request that wrote even one byte would show.
        Bytes preset(request.outSize, 0);
        // Rows with no output buffer have no room for the word.
        if (request.outSize >= 4)
            std::memcpy(preset.data(), &request.outPresetWord, 4);
        // Goes through the plain escape call because the header and the output contents come from
        // the table.
        const Answer answer = driver.escape(DriverClient::kQuery, in, request.outSize, preset);
        EXPECT_EQ(answer.ret, 1);
        EXPECT_EQ(answer.out, preset); // nothing written
    }
}

TEST(QueryEscape, APayloadWithAWrongSizeWordIsRefused) {
    SimHome home("radeon-9800pro");
    DriverClient driver;
    Bytes payload = stockGammaPayload(0);
    // 1032 is 0x408, so clearing the low byte leaves 0x400, or 1024, while the payload itself
    // keeps its full length.
    payload[0] = 0; // word 0 must be 1032
    EXPECT_EQ(driver.query(kStockGamma, 0, 0, payload).ret, 1);
    // The refusal has to come before any driver state changes.
    EXPECT_EQ(home.driverField("stockGammaLoaded"), (std::vector<uint32_t>{0}));
}

TEST(QueryEscape, AnAdapterWithoutOurDriverRefusesIt) {
    SimHome home("no-board");
    DriverClient driver;
    EXPECT_EQ(driver.query(kPath, 0, 1288).ret, 1);
}

} // namespace
