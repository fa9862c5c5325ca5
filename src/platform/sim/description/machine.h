// The description of a simulated machine, as machine.json holds it: its
// display devices in enumeration order and the machine-wide switches.
#pragma once

#include "platform/sim/description/faults.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kt::sim {

enum class AdapterKind {
    Board, // a board: answers every escape
    Stock, // a stock adapter head: answers only the driver query escape
    Other, // any other adapter: answers no escape
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh = 0;
    uint32_t bitsPerPel = 32;

    bool operator==(const DisplayMode&) const = default;
};

struct DeviceDescription {
    std::string deviceName;   // e.g. "\\.\DISPLAY1"
    std::string deviceString; // the adapter name the library matches
    AdapterKind kind = AdapterKind::Other;
    uint32_t deviceId = 0;
    uint32_t chips = 1;
    std::string driverKey;     // below HKEY_LOCAL_MACHINE
    std::string driverVersion; // seeded as the driver key's "DriverVersion"
    std::vector<DisplayMode> modes;
    uint32_t currentMode = 0; // index into modes

    bool operator==(const DeviceDescription&) const = default;
};

// The video-processor device on the PCI bus, with its kernel driver. A
// machine without one has neither: the driver does not open.
struct VideoProcessorDescription {
    uint32_t bus = 2;
    uint32_t device = 4;                        // 0 to 31
    std::vector<uint32_t> pciBuses{0, 1, 2, 3}; // the buses that exist

    bool operator==(const VideoProcessorDescription&) const = default;
};

enum class ClockKind { Real, Virtual };

// Where every process of the machine starts: its window station and its
// threads' desktop, and the desktop that has the user's input (on the
// interactive station "WinSta0").
struct SessionDescription {
    std::string windowStation = "WinSta0";
    std::string desktop = "Default";
    std::string inputDesktop = "Default";

    bool operator==(const SessionDescription&) const = default;
};

// The genlock cable a machine's boards are on: a folder every machine of a
// wall names (an absolute path), where each machine publishes its boards
// under its own member name. See driver/sync_bus.h.
struct SyncBusDescription {
    std::string path;
    std::string member;

    bool operator==(const SyncBusDescription&) const = default;
};

inline constexpr size_t kMaxBusPathLength = 1024;
inline constexpr size_t kMaxBusMemberLength = 64;

// A member name is a file name on the bus: letters, digits, '.', '_' and
// '-', not starting with '.'.
bool validBusMember(const std::string& member);

struct Machine {
    std::string preset; // the preset it was made from, for people
    std::vector<DeviceDescription> devices;
    std::optional<VideoProcessorDescription> videoProcessor;
    ClockKind clock = ClockKind::Real;
    bool trace = false;
    std::vector<FaultSpec> faults;
    SessionDescription session;
    std::optional<SyncBusDescription> syncBus;

    bool operator==(const Machine&) const = default;
};

// Limits that follow from the records the machine is seen through.
inline constexpr size_t kMaxDevices = 16;
inline constexpr size_t kMaxDeviceNameLength = 31;    // 32-byte field with its NUL
inline constexpr size_t kMaxDeviceStringLength = 127; // 128-byte field with its NUL
inline constexpr size_t kMaxDriverKeyLength = 1283;   // answer bytes 4..1287 with the NUL
inline constexpr uint32_t kMaxChips = 16;
inline constexpr size_t kMaxEscapeFaults = 16;
inline constexpr size_t kMaxSessionNameLength = 255;

nlohmann::ordered_json machineToJson(const Machine& machine);

// Reads a machine from its JSON form. On error returns nothing and names the
// offending member in `error` (e.g. "devices[0].kind: expected one of ...").
std::optional<Machine> machineFromJson(const nlohmann::ordered_json& json, std::string& error);

// Parses the text of machine.json; parse errors give line and column.
std::optional<Machine> parseMachine(const std::string& text, std::string& error);

std::string serializeMachine(const Machine& machine);

const char* adapterKindName(AdapterKind kind);

} // namespace kt::sim
