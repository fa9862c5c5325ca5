// The configuration data of the simulated video-processor device: the format
// that the device takes through its configuration port, and the files that
// carry it. A configuration file is
//
//   bytes 0..99    a header for people (text, NUL-padded), never sent
//   bytes 100..    the frame, sent byte by byte:
//     0..3         sync "KBXC"
//     4            format version, 1
//     5            device mode the design is for: 1 VeviVuzor, 2 stereo
//     6..7         0
//     8..11        payload length N, little-endian
//     12..27       design name, NUL-padded
//     28..27+N     payload (the design itself)
//     28+N..31+N   CRC-32 (IEEE 802.3) of frame bytes 0..27+N, little-endian
//
// The device drops its status bit at the first byte that breaks the frame
// (sync, version, mode, a length over kMaxPayloadBytes, the checksum) and
// sets its done bit when the checksum's last byte matches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kt::sim::configdata {

inline constexpr uint32_t kFileHeaderBytes = 100;
inline constexpr char kSync[4] = {'K', 'B', 'X', 'C'};
inline constexpr uint8_t kVersion = 1;
inline constexpr uint32_t kFrameHeaderBytes = 28;
inline constexpr uint32_t kNameOffset = 12;
inline constexpr uint32_t kChecksumBytes = 4;
inline constexpr uint32_t kMaxPayloadBytes = 256u << 20;
// The payload of the sample files a new home gets.
inline constexpr uint32_t kSamplePayloadBytes = 16u << 10;

// CRC-32, one byte at a time: start with kCrcStart, end with ~state.
inline constexpr uint32_t kCrcStart = 0xFFFFFFFF;
uint32_t crcUpdate(uint32_t state, uint8_t byte);

// "VeviVuzor" for 1, "Stereo" for 2, null otherwise: also the name of the
// mode's registry key below the device's service key.
const char* modeName(uint32_t mode);

// A whole configuration file for `mode` (1 or 2) with `payloadBytes` bytes of
// design data that follow from the mode and the name.
std::string makeConfigurationFile(uint32_t mode, uint32_t payloadBytes, std::string_view name);

// The file name of a mode's sample, e.g. "Stereo.kbx".
std::string sampleFileName(uint32_t mode);

} // namespace kt::sim::configdata
