// Talks to the simulated display driver through the display port, the way
// the library does: a device context on one display device, and requests
// built word by word.
#pragma once

#include "seam/escape_codes.h"
#include "seam/platform.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt::test {

using Bytes = std::vector<uint8_t>;

inline Bytes wordBytes(const std::vector<uint32_t>& words) {
    Bytes bytes(4 * words.size());
    if (!words.empty())
        std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

inline uint32_t wordAt(const Bytes& bytes, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + 4 * index, 4);
    return word;
}

inline std::vector<uint32_t> wordsOf(const Bytes& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), 4 * words.size());
    return words;
}

inline uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

struct Answer {
    int32_t ret;
    Bytes out;
};

class DriverClient {
public:
    static constexpr int32_t kQuery = platform::escape::kDriverQueryEscape;
    static constexpr int32_t kBoard = platform::escape::kBoardEscape;

    // A device context on display device `index` of the current machine.
    explicit DriverClient(uint32_t index = 0) {
        platform::DisplayDevice device{};
        if (!display().enumDisplayDevice(index, device))
            throw std::runtime_error("no display device " + std::to_string(index));
        dc_ = display().createDC(device.deviceName);
        if (dc_ == nullptr)
            throw std::runtime_error(std::string("no device context on ") + device.deviceName);
    }
    ~DriverClient() { display().deleteDC(dc_); }
    DriverClient(const DriverClient&) = delete;
    DriverClient& operator=(const DriverClient&) = delete;

    platform::DeviceContext dc() const { return dc_; }

    // A raw escape; the output buffer starts as `outPreset` (zeros by default).
    Answer escape(int32_t code, const Bytes& in, uint32_t outSize, Bytes outPreset = {}) const {
        Bytes out = outPreset.empty() ? Bytes(outSize, 0) : std::move(outPreset);
        const int32_t ret =
            display().extEscape(dc_, code, int32_t(in.size()), in.empty() ? nullptr : in.data(),
                                int32_t(outSize), outSize == 0 ? nullptr : out.data());
        return {ret, out};
    }

    // Board escape: {8 + 4n, subfunction, args...}, raw answer of outSize bytes.
    // Each request takes its code by name, or as a number the driver knows no
    // name for.
    Answer board(uint32_t subfunction, std::vector<uint32_t> args, uint32_t outSize,
                 const Bytes& payload = {}) const {
        args.insert(args.begin(), {uint32_t(8 + 4 * args.size() + payload.size()), subfunction});
        Bytes in = wordBytes(args);
        in.insert(in.end(), payload.begin(), payload.end());
        return escape(kBoard, in, outSize);
    }
    Answer board(platform::escape::BoardSubfunction subfunction, std::vector<uint32_t> args,
                 uint32_t outSize, const Bytes& payload = {}) const {
        return board(platform::escape::wireValue(subfunction), std::move(args), outSize, payload);
    }

    // Driver query escape: {16 + payload, subfunction, parameter, 0}, output
    // word 0 preset to its size.
    Answer query(uint32_t subfunction, uint32_t parameter, uint32_t outSize,
                 const Bytes& payload = {}) const {
        Bytes in = wordBytes({uint32_t(16 + payload.size()), subfunction, parameter, 0});
        in.insert(in.end(), payload.begin(), payload.end());
        Bytes preset(outSize, 0);
        if (outSize >= 4)
            std::memcpy(preset.data(), &outSize, 4);
        return escape(kQuery, in, outSize, preset);
    }
    Answer query(platform::escape::QuerySubfunction subfunction, uint32_t parameter,
                 uint32_t outSize, const Bytes& payload = {}) const {
        return query(platform::escape::wireValue(subfunction), parameter, outSize, payload);
    }

    // Direct board escape with raw argument words.
    Answer direct(int32_t code, const std::vector<uint32_t>& args, uint32_t outSize) const {
        return escape(code, wordBytes(args), outSize);
    }
    Answer direct(platform::escape::DirectEscape code, const std::vector<uint32_t>& args,
                  uint32_t outSize) const {
        return direct(platform::escape::wireValue(code), args, outSize);
    }

private:
    static platform::DisplayPort& display() { return *platform::ports().display; }

    platform::DeviceContext dc_ = nullptr;
};

} // namespace kt::test
