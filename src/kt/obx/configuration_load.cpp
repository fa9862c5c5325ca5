// Loading a mode's configuration into the device: the file named by the
// device service's "FPGAFile" value, clocked byte by byte into the
// configuration port behind its 100-byte header.
#include "kt/obx/device_interface.h"
#include "kt/obx/mode_programming.h"

#include <cstring>
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace kt::obx {
namespace {

constexpr uint32_t kPathBufferBytes = 81; // 80 characters and the NUL
constexpr uint32_t kHeaderBytes = 100;
constexpr uint32_t kBlockBytes = 16384; // a file of megabytes is read in large blocks
constexpr uint32_t kTrailingClocks = 40;
constexpr uint32_t kSettleMilliseconds = 1000;

// Configuration port bits.
constexpr uint32_t kControlLine = 0x100;
constexpr uint32_t kDataClock = 0x1000;
constexpr uint32_t kStatusBit = 0x200;
constexpr uint32_t kDoneBit = 0x400;
constexpr uint32_t kBeginHigh = 0x1FF;

// The run-time library's descriptor calls: read only, no text translation,
// shared with other readers and writers.
int openReadOnly(const char* path) {
#if defined(_WIN32)
    return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
#else
    return ::open(path, O_RDONLY | O_CLOEXEC);
#endif
}

int readBlock(int fd, unsigned char* buffer, unsigned count) {
#if defined(_WIN32)
    return _read(fd, buffer, count);
#else
    return int(::read(fd, buffer, count));
#endif
}

void closeFile(int fd) {
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
}

// The value "FPGAFile" as a C string. The value is read without a type test
// into 81 bytes; the path ends at its first NUL, wherever that lies (bytes
// after it are ignored). Only a value that fills the buffer with no NUL at
// all would be a path longer than 80 characters, and is refused.
bool readConfigurationPath(platform::RegistryKey key, char (&path)[kPathBufferBytes]) {
    std::memset(path, 0, sizeof path);
    uint32_t size = sizeof path;
    if (platform::ports().registry->queryValue(key, "FPGAFile", nullptr, path, &size) !=
        platform::reg::kSuccess)
        return false;
    return std::memchr(path, '\0', sizeof path) != nullptr;
}

// The configuration port of one mapped window. A load makes 24 accesses per
// byte of a file of megabytes, so the register-window port is looked up once
// per load rather than once per access.
class ConfigurationPort {
public:
    explicit ConfigurationPort(uint32_t window)
        : port_(*platform::ports().registerWindow), window_(window) {}

    void write(uint32_t value) { port_.write32(window_, OBX_REG_CONFIG_PORT, value); }
    uint32_t read() { return port_.read32(window_, OBX_REG_CONFIG_PORT); }

    // One byte clocked eight times; the status read after the eighth clock.
    uint32_t clockByte(uint8_t byte) {
        uint32_t status = 0;
        for (int clock = 0; clock < 8; ++clock) {
            write(byte | kControlLine);
            write(byte | kControlLine | kDataClock);
            status = read();
        }
        return status;
    }

private:
    platform::RegisterWindowPort& port_;
    uint32_t window_;
};

} // namespace

const char* obxConfigurationKey(int mode) {
    switch (mode) {
    case OBX_MODE_GIGAPIXEL:
        return "System\\CurrentControlSet\\Services\\kbObx\\VeviVuzor";
    case OBX_MODE_STEREO:
        return "System\\CurrentControlSet\\Services\\kbObx\\Stereo";
    default:
        return nullptr;
    }
}

int obxOpenConfigurationFile(int mode) {
    const char* keyPath = obxConfigurationKey(mode);
    if (keyPath == nullptr)
        return -1;
    platform::RegistryPort& registry = *platform::ports().registry;
    platform::RegistryKey key = nullptr;
    if (registry.openKey(keyPath, platform::reg::kKeyRead, &key) != platform::reg::kSuccess)
        return -1;
    char path[kPathBufferBytes];
    const bool found = readConfigurationPath(key, path);
    registry.closeKey(key);
    return found ? openReadOnly(path) : -1;
}

int obxLoadConfiguration(uint32_t window, int mode) {
    const int fd = obxOpenConfigurationFile(mode);
    if (fd == -1)
        return OBX_ERROR_PROGRAMMING_DEVICE;
    unsigned char block[kBlockBytes];
    (void)readBlock(fd, block, kHeaderBytes); // the header is never sent
    ConfigurationPort port(window);
    port.write(kBeginHigh);
    port.write(0);
    port.write(kBeginHigh);
    uint32_t status = 0; // no byte sent counts as a failed load
    for (;;) {
        const int got = readBlock(fd, block, kBlockBytes);
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i) {
            status = port.clockByte(block[i]);
            if ((status & kStatusBit) == 0) {
                closeFile(fd);
                return OBX_ERROR_PROGRAMMING_DEVICE;
            }
        }
    }
    for (uint32_t clock = 0; clock < kTrailingClocks; ++clock) {
        port.write(kControlLine);
        port.write(kControlLine | kDataClock);
    }
    port.write(kControlLine);
    if ((status & kDoneBit) == 0) {
        closeFile(fd);
        return OBX_ERROR_PROGRAMMING_DEVICE;
    }
    obxSleep(kSettleMilliseconds);
    closeFile(fd);
    return OBX_ERROR_NO_ERROR;
}

} // namespace kt::obx
