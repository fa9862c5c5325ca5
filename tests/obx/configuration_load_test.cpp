// Loading a configuration: the begin sequence, eight clocks and a status
// read per data byte, the forty trailing clocks, the done test and the
// settle, against the simulated device's configuration port.
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"
#include "obx_test_support.h"

#include "platform/sim/admin/admin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kt::obx::OBX_REG_CONFIG_PORT;
using kt::test::Access;
using kt::test::DeviceHome;
using kt::test::R;
using kt::test::W;

constexpr uint32_t kStatus = 0x200, kDone = 0x400;

// Loads mode `mode` on a freshly mapped window; answers the result.
int load(int mode) {
    const uint32_t window = kt::obx::obxMapRegisters();
    EXPECT_NE(window, kt::obx::kMapFailed);
    const int result = kt::obx::obxLoadConfiguration(window, mode);
    kt::obx::obxUnmapRegisters(window);
    return result;
}

std::vector<Access> beginSequence() {
    return {W(OBX_REG_CONFIG_PORT, 0x1FF), W(OBX_REG_CONFIG_PORT, 0),
            W(OBX_REG_CONFIG_PORT, 0x1FF)};
}

// The byte's eight clocks; the device answers for the byte once its eighth
// clock has taken it, so only the last read shows `status`.
void appendByte(std::vector<Access>& expected, uint8_t byte, uint32_t status) {
    for (int clock = 0; clock < 8; ++clock) {
        expected.push_back(W(OBX_REG_CONFIG_PORT, byte | 0x100u));
        expected.push_back(W(OBX_REG_CONFIG_PORT, byte | 0x1100u));
        expected.push_back(R(OBX_REG_CONFIG_PORT, clock == 7 ? status : kStatus));
    }
}

void appendTrailingClocks(std::vector<Access>& expected) {
    for (int clock = 0; clock < 40; ++clock) {
        expected.push_back(W(OBX_REG_CONFIG_PORT, 0x100));
        expected.push_back(W(OBX_REG_CONFIG_PORT, 0x1100));
    }
    expected.push_back(W(OBX_REG_CONFIG_PORT, 0x100));
}

// What the port sees for a whole good file: every data byte, then the
// trailing clocks; the done bit shows from the checksum's last byte on.
std::vector<Access> goodLoad(const std::string& file) {
    std::vector<Access> expected = beginSequence();
    for (size_t i = 100; i < file.size(); ++i)
        appendByte(expected, uint8_t(file[i]), i + 1 == file.size() ? kStatus | kDone : kStatus);
    appendTrailingClocks(expected);
    return expected;
}

TEST(ConfigurationLoad, SendsEveryDataByteButNoHeaderByteAndSettlesForASecond) {
    DeviceHome home;
    std::string file = DeviceHome::configuration(2, 8);
    for (size_t i = 0; i < 100; ++i)
        file[i] = char(0xA5); // header bytes that would stand out on the port
    home.installConfiguration(2, file);
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_STEREO), 0);
    EXPECT_EQ(home.accesses(), goodLoad(file));
    EXPECT_EQ(home.sleeps(), std::vector<uint32_t>{1000});
    const kt::sim::SharedDevice device = home.device();
    EXPECT_EQ(device.loaded.valid, 1u);
    EXPECT_EQ(device.loaded.mode, 2u);
    EXPECT_EQ(device.loaded.running, 1u);
}

TEST(ConfigurationLoad, ReadsOnAcrossBlocksOfAHundredBytes) {
    DeviceHome home;
    const std::string file = DeviceHome::configuration(1, 1000);
    home.installConfiguration(1, file);
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_GIGAPIXEL), 0);
    EXPECT_EQ(home.accesses().size(), 3 + 24 * (file.size() - 100) + 81);
}

TEST(ConfigurationLoad, AFileOfOnlyTheHeaderFailsAfterTheTrailingClocks) {
    DeviceHome home;
    home.installConfiguration(2, std::string(100, 'h'));
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_STEREO), OBX_ERROR_PROGRAMMING_DEVICE);
    std::vector<Access> expected = beginSequence();
    appendTrailingClocks(expected);
    EXPECT_EQ(home.accesses(), expected);
    EXPECT_TRUE(home.sleeps().empty());
}

TEST(ConfigurationLoad, AFileThatCannotBeReadFailsAfterTheTrailingClocks) {
    DeviceHome home;
    // A directory opens, but every read of it fails.
    const std::string directory = home.file("d");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    home.setFpgaFile(2, directory);
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_STEREO), OBX_ERROR_PROGRAMMING_DEVICE);
    std::vector<Access> expected = beginSequence();
    appendTrailingClocks(expected);
    EXPECT_EQ(home.accesses(), expected);
    EXPECT_TRUE(home.sleeps().empty());
}

TEST(ConfigurationLoad, AStatusBitThatDropsStopsAfterThatByteWithoutTrailingClocks) {
    DeviceHome home;
    const std::string file = DeviceHome::configuration(2, 16);
    home.installConfiguration(2, file);
    home.setFault("obx=status-drop:3");
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_STEREO), OBX_ERROR_PROGRAMMING_DEVICE);
    std::vector<Access> expected = beginSequence();
    for (size_t i = 0; i < 3; ++i)
        appendByte(expected, uint8_t(file[100 + i]), kStatus);
    appendByte(expected, uint8_t(file[103]), 0);
    EXPECT_EQ(home.accesses(), expected);
    // The port keeps the last byte with the control line and the clock high.
    EXPECT_EQ(home.device().registers.configPort, uint8_t(file[103]) | 0x1100u);
}

TEST(ConfigurationLoad, ADoneBitThatNeverComesFailsAfterTheTrailingClocks) {
    DeviceHome home;
    const std::string file = DeviceHome::configuration(1, 4);
    home.installConfiguration(1, file);
    home.setFault("obx=done-never");
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_GIGAPIXEL), OBX_ERROR_PROGRAMMING_DEVICE);
    const std::vector<Access> accesses = home.accesses();
    ASSERT_EQ(accesses.size(), 3 + 24 * (file.size() - 100) + 81);
    EXPECT_EQ(accesses[accesses.size() - 82], R(OBX_REG_CONFIG_PORT, kStatus));
    EXPECT_TRUE(home.sleeps().empty());
}

TEST(ConfigurationLoad, ACorruptedDesignDropsTheStatusAtItsChecksum) {
    DeviceHome home;
    std::string file = DeviceHome::configuration(2, 32);
    file[100 + 28 + 5] ^= 0x01; // one payload bit
    home.installConfiguration(2, file);
    EXPECT_EQ(load(OBX_MODE_STEREO), OBX_ERROR_PROGRAMMING_DEVICE);
    const kt::sim::SharedDevice device = home.device();
    EXPECT_EQ(device.load.failure, kt::sim::LoadFailure::BadChecksum);
    EXPECT_EQ(device.load.bytesTaken, file.size() - 100);
}

TEST(ConfigurationLoad, TheSampleOfEachModeLoads) {
    DeviceHome home;
    kt::sim::Machine untraced = home.machine(); // the samples are 16 KiB: 400 000 accesses each
    untraced.trace = false;
    home.setMachine(untraced);
    EXPECT_EQ(load(OBX_MODE_GIGAPIXEL), 0);
    EXPECT_EQ(home.device().loaded.mode, 1u);
    EXPECT_EQ(load(OBX_MODE_STEREO), 0);
    EXPECT_EQ(home.device().loaded.mode, 2u);
}

// --- the configuration file's path ---------------------------------------------------

TEST(ConfigurationFile, AMissingFileOrValueFailsWithoutTouchingThePort) {
    DeviceHome home;
    home.setFpgaFile(2, home.file("no-such-file"));
    home.clearTrace();
    EXPECT_EQ(load(OBX_MODE_STEREO), OBX_ERROR_PROGRAMMING_DEVICE);
    EXPECT_TRUE(home.accesses().empty());
    EXPECT_EQ(kt::obx::obxOpenConfigurationFile(0), -1);
    EXPECT_EQ(kt::obx::obxOpenConfigurationFile(3), -1);
}

// A path of `length` characters that names the mode's configuration.
std::string pathOfLength(DeviceHome& home, size_t length) {
    std::string name = "c";
    const std::string base = home.file("");
    if (base.size() + name.size() < length)
        name += std::string(length - base.size() - name.size(), 'x');
    return home.installConfiguration(2, DeviceHome::configuration(2, 4), name);
}

TEST(ConfigurationFile, APathOf80CharactersIsRead) {
    DeviceHome home;
    const std::string path = pathOfLength(home, 80);
    ASSERT_EQ(path.size(), 80u);
    const int fd = kt::obx::obxOpenConfigurationFile(2);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);
}

TEST(ConfigurationFile, APathOf81CharactersIsRefused) {
    DeviceHome home;
    const std::string path = pathOfLength(home, 81);
    ASSERT_EQ(path.size(), 81u);
    EXPECT_EQ(kt::obx::obxOpenConfigurationFile(2), -1);
}

TEST(ConfigurationFile, AValueWithoutItsNulStillEndsInsideTheBuffer) {
    DeviceHome home;
    const std::string path = pathOfLength(home, 80);
    // 80 characters and no NUL: the buffer's 81st byte ends the path.
    const std::vector<uint8_t> data(path.begin(), path.end());
    ASSERT_TRUE(
        kt::sim::admin::setRegistryValue(kt::sim::obxServiceKey(2), "FPGAFile", 3, data).ok());
    const int fd = kt::obx::obxOpenConfigurationFile(2);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);
    // 81 characters without a NUL would need a byte the buffer lacks.
    std::vector<uint8_t> longer = data;
    longer.push_back('y');
    ASSERT_TRUE(
        kt::sim::admin::setRegistryValue(kt::sim::obxServiceKey(2), "FPGAFile", 3, longer).ok());
    EXPECT_EQ(kt::obx::obxOpenConfigurationFile(2), -1);
}

TEST(ConfigurationFile, AValueOfAllTheBufferWithItsNulBeforeTheLastByteIsRead) {
    DeviceHome home;
    // 79 characters, the NUL, then one byte more: 81 bytes that hold a whole
    // path; what follows the NUL is not part of it.
    for (const char last : {'z', '\0'}) {
        const std::string path = pathOfLength(home, 79);
        std::vector<uint8_t> data(path.begin(), path.end());
        data.push_back('\0');
        data.push_back(uint8_t(last));
        ASSERT_EQ(data.size(), 81u);
        ASSERT_TRUE(
            kt::sim::admin::setRegistryValue(kt::sim::obxServiceKey(2), "FPGAFile", 1, data).ok());
        const int fd = kt::obx::obxOpenConfigurationFile(2);
        EXPECT_GE(fd, 0) << "last byte " << int(last);
        if (fd >= 0)
            close(fd);
    }
}

} // namespace
