/*
 * Builds sample configuration files and supplies the checksum step they are made with.
 * makeConfigurationFile assembles the frame first, runs crcUpdate over it, appends the result and
 * puts the readable header in front. The same mode, length and name give the same bytes.
 */
#include "platform/sim/device/configuration_data.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kt::sim::configdata {
namespace {

// Each entry is one byte value run through eight CRC steps, lowest bit first. For 128, seven
// shifts leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

void appendWord(std::string& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((word >> (8 * i)) & 0xFF));
}

// Design data that looks like a bitstream and is the same for the same
// mode and name (xorshift32 seeded from both).
void appendPayload(std::string& bytes, uint32_t mode, uint32_t length, std::string_view name) {
    uint32_t state = 0x9E3779B9u ^ (mode * 0x85EBCA6Bu);
    for (char c : name)
        state = (state ^ uint8_t(c)) * 0x01000193u;
    // Zero maps to itself under the shifts and XORs below, which would make the payload all zeros.
    if (state == 0)
        state = 1;
    for (uint32_t i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.push_back(char(state & 0xFF));
    }
}

std::string fileHeader(uint32_t mode, uint32_t payloadBytes, std::string_view name) {
    char text[kFileHeaderBytes + 1] = {};
    // modeName returns null for anything but 1 and 2, so mode has to be one of those here.
    std::snprintf(text, sizeof text, "kbObx configuration\nmode: %s\ndesign: %.*s\npayload: %u\n",
                  modeName(mode), int(std::min<size_t>(name.size(), 16)), name.data(),
                  payloadBytes);
    return std::string(text, kFileHeaderBytes); // NUL-padded to the full header
}

} // namespace

uint32_t crcUpdate(uint32_t state, uint8_t byte) {
    return kCrcTable[(state ^ byte) & 0xFF] ^ (state >> 8);
}

const char* modeName(uint32_t mode) {
    switch (mode) {
    case 1:
        return "VeviVuzor";
    case 2:
        return "Stereo";
    default:
        return nullptr;
    }
}

std::string makeConfigurationFile(uint32_t mode, uint32_t payloadBytes, std::string_view name) {
    std::string frame(kSync, sizeof kSync);
    frame.push_back(char(kVersion));
    frame.push_back(char(mode));
    frame.append(2, '\0');
    appendWord(frame, payloadBytes);
    // The frame keeps at most 16 characters, and a name of 16 or more leaves no NUL in the field.
    // The payload seed still uses the full name.
    std::string paddedName(name.substr(0, 16));
    paddedName.resize(16, '\0');
    frame += paddedName;
    appendPayload(frame, mode, payloadBytes, name);
    uint32_t crc = kCrcStart;
    for (char c : frame)
        crc = crcUpdate(crc, uint8_t(c));
    // Appended after the loop so that the checksum does not cover itself. With a payload of 16384
    // bytes the file is 100 + 28 + 16384 + 4 = 16516 bytes long.
    appendWord(frame, ~crc);
    return fileHeader(mode, payloadBytes, name) + frame;
}

std::string sampleFileName(uint32_t mode) {
    const char* name = modeName(mode);
    return std::string(name ? name : "unknown") + ".kbx";
}

} // namespace kt::sim::configdata
