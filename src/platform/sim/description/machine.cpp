/*
 * Translates the description of a simulated machine between JSON text and a Machine, checking it
 * on the way in. parseMachine turns text into a JSON tree and hands it to machineFromJson, where
 * readMachine walks the tree with an ObjectReader for each object. The first rule broken throws a
 * SchemaError, which machineFromJson turns into an error string, so no half-read Machine gets out.
 * Writing goes from machineToJson to text and leaves out some members that hold their default.
 * What the readers demand and what the writers omit have to stay in step.
 */
#include "platform/sim/description/machine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <strings.h>

namespace kt::sim {
namespace {

using Json = nlohmann::ordered_json;

// machineToJson writes this number and readMachine refuses any other, so changing it makes files
// that already carry the old one unreadable.
constexpr uint32_t kFormat = 1;

struct KindName {
    AdapterKind kind;
    const char* name;
};
// Reading and writing share this table, so a name cannot differ between the two. A kind without a
// row would be written as "other" without any error.
constexpr KindName kKindNames[] = {
    {AdapterKind::Board, "board"}, {AdapterKind::Stock, "stock"}, {AdapterKind::Other, "other"}};

struct ClockName {
    ClockKind clock;
    const char* name;
};
constexpr ClockName kClockNames[] = {{ClockKind::Real, "real"}, {ClockKind::Virtual, "virtual"}};

// A schema error: the member's path and what is wrong with it.
struct SchemaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Because this never returns, readKind and readClock can end without a return statement. An empty
// `where` means the top-level object and adds no prefix.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SchemaError(where.empty() ? what : where + ": " + what);
}

// Reads the members of one JSON object, refusing members it does not know
// so that a misspelt name is reported instead of silently ignored.
class ObjectReader {
public:
    // The JSON is held by reference and must outlive the reader.
    ObjectReader(const Json& json, std::string where) : json_(json), where_(std::move(where)) {
        if (!json_.is_object())
            fail(where_, "expected an object");
    }

    // Asking marks the name as known whether or not it is present. An optional member that is
    // never asked for would be reported by refuseUnknownMembers as a misspelling.
    bool has(const char* name) {
        known_.push_back(name);
        return json_.contains(name);
    }

    // The check comes before the library's own at(), whose exception is not a SchemaError and
    // would pass through machineFromJson uncaught. The type checks before each get() below matter
    // for the same reason.
    const Json& at(const char* name) {
        if (!has(name))
            fail(where_, std::string("missing member \"") + name + "\"");
        return json_.at(name);
    }

    std::string path(const char* name) const { return where_.empty() ? name : where_ + "." + name; }

    std::string string(const char* name, size_t maxLength) {
        const Json& value = at(name);
        if (!value.is_string())
            fail(path(name), "expected a string");
        std::string text = value.get<std::string>();
        // size() counts bytes, so a character outside ASCII uses up more than one. A text of
        // exactly maxLength bytes passes, and so does an empty one.
        if (text.size() > maxLength)
            fail(path(name), "longer than " + std::to_string(maxLength) + " characters");
        return text;
    }

    // A 32-bit number, as a JSON number or a string such as "0x508".
    uint32_t number(const char* name) { return readNumber(at(name), path(name)); }

    bool boolean(const char* name) {
        const Json& value = at(name);
        if (!value.is_boolean())
            fail(path(name), "expected true or false");
        return value.get<bool>();
    }

    // Call this after the last has() or at() on the reader: a name asked for later is not yet in
    // known_ and would be refused.
    void refuseUnknownMembers() const {
        for (const auto& [name, value] : json_.items())
            if (std::find(known_.begin(), known_.end(), name) == known_.end())
                fail(path(name.c_str()), "unknown member");
    }

    // Static, so that array elements, which have no member name, can be read with a path the
    // caller built.
    static uint32_t readNumber(const Json& value, const std::string& where) {
        // A JSON integer of 2^63 or more turns negative as int64_t and fails the first comparison.
        // A number with a fraction or exponent, such as 60.0, is not an integer to the library and
        // is refused too.
        if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
            value.get<int64_t>() <= int64_t(UINT32_MAX))
            return uint32_t(value.get<int64_t>());
        uint32_t number = 0;
        // The string form takes whatever parseNumber does: "0x508" and "1288" give the same value.
        if (value.is_string() && parseNumber(value.get<std::string>(), number))
            return number;
        fail(where, "expected a 32-bit unsigned number (decimal, or a string like \"0x508\")");
    }

private:
    const Json& json_;
    std::string where_;
    std::vector<std::string> known_;
};

AdapterKind readKind(const Json& json, const std::string& where) {
    std::string choices;
    for (const KindName& row : kKindNames) {
        if (json.is_string() && json.get<std::string>() == row.name)
            return row.kind;
        // The list of names grows during the search, so after the last row the message can offer
        // them all: "board, stock, other".
        choices += std::string(choices.empty() ? "" : ", ") + row.name;
    }
    fail(where, "expected one of " + choices);
}

ClockKind readClock(const Json& json, const std::string& where) {
    for (const ClockName& row : kClockNames)
        if (json.is_string() && json.get<std::string>() == row.name)
            return row.clock;
    fail(where, "expected \"real\" or \"virtual\"");
}

const char* clockName(ClockKind clock) {
    for (const ClockName& row : kClockNames)
        if (row.clock == clock)
            return row.name;
    return "real";
}

DisplayMode readMode(const Json& json, const std::string& where) {
    ObjectReader reader(json, where);
    DisplayMode mode;
    mode.width = reader.number("width");
    mode.height = reader.number("height");
    mode.refresh = reader.number("refresh");
    // When absent, the mode keeps the default depth of DisplayMode.
    if (reader.has("bitsPerPel"))
        mode.bitsPerPel = reader.number("bitsPerPel");
    reader.refuseUnknownMembers();
    return mode;
}

// The modes have to be read before currentMode, whose range is their count.
void readModes(ObjectReader& reader, DeviceDescription& device) {
    if (reader.has("modes")) {
        const Json& modes = reader.at("modes");
        if (!modes.is_array())
            fail(reader.path("modes"), "expected an array");
        for (size_t i = 0; i < modes.size(); ++i)
            device.modes.push_back(
                readMode(modes[i], reader.path("modes") + "[" + std::to_string(i) + "]"));
    }
    if (reader.has("currentMode")) {
        device.currentMode = reader.number("currentMode");
        // With three modes, 0 to 2 pass. With no modes even 0 is refused, which is why
        // deviceToJson writes currentMode only beside a list of modes.
        if (device.currentMode >= device.modes.size())
            fail(reader.path("currentMode"), "not an index into modes");
    }
}

DeviceDescription readDevice(const Json& json, const std::string& where) {
    ObjectReader reader(json, where);
    DeviceDescription device;
    device.deviceName = reader.string("deviceName", kMaxDeviceNameLength);
    device.deviceString = reader.string("deviceString", kMaxDeviceStringLength);
    device.kind = readKind(reader.at("kind"), reader.path("kind"));
    // The kind is read first because it decides which members are required: boards and stock
    // adapters must have deviceId and driverKey, and boards must have chips as well. For the other
    // kinds a member that is present still gets the full check.
    const bool hasDriver = device.kind != AdapterKind::Other;
    // When hasDriver is true, has() is skipped, but number() goes through at() and still marks the
    // name as known.
    if (hasDriver || reader.has("deviceId"))
        device.deviceId = reader.number("deviceId");
    if (hasDriver || reader.has("driverKey"))
        device.driverKey = reader.string("driverKey", kMaxDriverKeyLength);
    if (device.kind == AdapterKind::Board || reader.has("chips")) {
        device.chips = reader.number("chips");
        if (device.chips == 0 || device.chips > kMaxChips)
            fail(reader.path("chips"), "expected 1 to " + std::to_string(kMaxChips));
    }
    if (reader.has("driverVersion"))
        device.driverVersion = reader.string("driverVersion", 255);
    readModes(reader, device);
    reader.refuseUnknownMembers();
    return device;
}

std::vector<uint32_t> readBusList(const Json& json, const std::string& where) {
    if (!json.is_array() || json.empty())
        fail(where, "expected a non-empty array of bus numbers");
    std::vector<uint32_t> buses;
    for (size_t i = 0; i < json.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        const uint32_t bus = ObjectReader::readNumber(json[i], at);
        if (bus > 255)
            fail(at, "expected a bus number from 0 to 255");
        // Buses are compared as numbers, so [2, "0x2"] is refused at its second element.
        if (std::find(buses.begin(), buses.end(), bus) != buses.end())
            fail(at, "bus " + std::to_string(bus) + " is listed twice");
        buses.push_back(bus);
    }
    return buses;
}

VideoProcessorDescription readVideoProcessor(const Json& json, const std::string& where) {
    ObjectReader reader(json, where);
    VideoProcessorDescription description;
    description.bus = reader.number("bus");
    description.device = reader.number("device");
    if (description.device > 31)
        fail(reader.path("device"), "expected a device number from 0 to 31");
    if (reader.has("pciBuses"))
        description.pciBuses = readBusList(reader.at("pciBuses"), reader.path("pciBuses"));
    // The list given in the file, or else the default one, has to be settled before `bus` is
    // looked up in it. A bus from a given list is thereby at most 255 without a range check of its
    // own.
    const auto& buses = description.pciBuses;
    if (std::find(buses.begin(), buses.end(), description.bus) == buses.end())
        fail(reader.path("bus"), "not one of pciBuses");
    reader.refuseUnknownMembers();
    return description;
}

std::vector<FaultSpec> readFaults(const Json& json, const std::string& where) {
    if (!json.is_array())
        fail(where, "expected an array of fault strings");
    std::vector<FaultSpec> faults;
    for (size_t i = 0; i < json.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        std::string error;
        std::optional<FaultSpec> fault;
        // A non-string element fills in `error` itself, so both ways of failing share the report
        // below.
        if (json[i].is_string())
            fault = parseFaultSpec(json[i].get<std::string>(), error);
        else
            error = "expected a fault string";
        if (!fault)
            fail(at, error);
        faults.push_back(*fault);
    }
    // Only escape faults count towards the limit. Repeated entries are kept, and each one counts.
    if (std::count_if(faults.begin(), faults.end(), [](const FaultSpec& fault) {
            return fault.kind == FaultKind::Escape;
        }) > long(kMaxEscapeFaults))
        fail(where, "more than " + std::to_string(kMaxEscapeFaults) + " escape faults");
    return faults;
}

// "session": optional, and each member too; absent ones keep the defaults.
SessionDescription readSession(const Json& json, const std::string& where) {
    ObjectReader reader(json, where);
    SessionDescription session;
    if (reader.has("windowStation"))
        session.windowStation = reader.string("windowStation", kMaxSessionNameLength);
    if (reader.has("desktop"))
        session.desktop = reader.string("desktop", kMaxSessionNameLength);
    if (reader.has("inputDesktop"))
        session.inputDesktop = reader.string("inputDesktop", kMaxSessionNameLength);
    reader.refuseUnknownMembers();
    return session;
}

SyncBusDescription readSyncBus(const Json& json, const std::string& where) {
    ObjectReader reader(json, where);
    SyncBusDescription bus;
    bus.path = reader.string("path", kMaxBusPathLength);
    // The empty test must come first, since front() needs at least one character.
    if (bus.path.empty() || bus.path.front() != '/')
        fail(reader.path("path"), "expected an absolute path");
    bus.member = reader.string("member", kMaxBusMemberLength);
    if (!validBusMember(bus.member))
        fail(reader.path("member"),
             "expected a name of letters, digits, '.', '_' and '-', not starting with '.'");
    reader.refuseUnknownMembers();
    return bus;
}

// Device names compare without regard to case when a device context is
// made, so two names that differ only in case would name one device.
void checkUniqueNames(const std::vector<DeviceDescription>& devices) {
    // Each pair is compared once, with the later device on the left, so the message blames the
    // later entry and points back to the earlier one.
    for (size_t i = 0; i < devices.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (strcasecmp(devices[i].deviceName.c_str(), devices[j].deviceName.c_str()) == 0)
                fail("devices[" + std::to_string(i) + "].deviceName",
                     "\"" + devices[i].deviceName + "\" is already used by devices[" +
                         std::to_string(j) + "]");
}

Machine readMachine(const Json& json) {
    ObjectReader reader(json, "");
    // Checked before anything else, so that a file of another format is reported as such and not
    // as a list of unknown or missing members. A file without the member is read as the current
    // format.
    if (reader.has("format") && reader.number("format") != kFormat)
        fail("format",
             "unsupported format (this sim reads format " + std::to_string(kFormat) + ")");
    Machine machine;
    if (reader.has("preset"))
        machine.preset = reader.string("preset", 255);
    const Json& devices = reader.at("devices");
    if (!devices.is_array())
        fail("devices", "expected an array");
    if (devices.size() > kMaxDevices)
        fail("devices", "more than " + std::to_string(kMaxDevices) + " devices");
    for (size_t i = 0; i < devices.size(); ++i)
        machine.devices.push_back(readDevice(devices[i], "devices[" + std::to_string(i) + "]"));
    checkUniqueNames(machine.devices);
    // An explicit null means the same as leaving the member out, here and for syncBus. The other
    // optional members do not accept null.
    if (reader.has("videoProcessor") && !reader.at("videoProcessor").is_null())
        machine.videoProcessor = readVideoProcessor(reader.at("videoProcessor"), "videoProcessor");
    if (reader.has("clock"))
        machine.clock = readClock(reader.at("clock"), "clock");
    if (reader.has("trace"))
        machine.trace = reader.boolean("trace");
    if (reader.has("faults"))
        machine.faults = readFaults(reader.at("faults"), "faults");
    if (reader.has("session"))
        machine.session = readSession(reader.at("session"), "session");
    if (reader.has("syncBus") && !reader.at("syncBus").is_null())
        machine.syncBus = readSyncBus(reader.at("syncBus"), "syncBus");
    // Last, once each optional member above has been asked for.
    reader.refuseUnknownMembers();
    return machine;
}

// A list of name and value pairs becomes a JSON object, and ordered_json keeps the members in the
// order given, so the file's layout follows the code.
Json modeToJson(const DisplayMode& mode) {
    return Json{{"width", mode.width},
                {"height", mode.height},
                {"refresh", mode.refresh},
                {"bitsPerPel", mode.bitsPerPel}};
}

// The conditions mirror readDevice: a member it requires for the kind is written even when empty
// or zero, since the file could not be read back without it.
Json deviceToJson(const DeviceDescription& device) {
    Json json{{"deviceName", device.deviceName},
              {"deviceString", device.deviceString},
              {"kind", adapterKindName(device.kind)}};
    if (device.kind != AdapterKind::Other || device.deviceId != 0)
        json["deviceId"] = hexText(device.deviceId);
    // A count of 1 is left out for kinds other than boards, which reads back correctly only while
    // 1 is also the default in DeviceDescription.
    if (device.kind == AdapterKind::Board || device.chips != 1)
        json["chips"] = device.chips;
    if (device.kind != AdapterKind::Other || !device.driverKey.empty())
        json["driverKey"] = device.driverKey;
    if (!device.driverVersion.empty())
        json["driverVersion"] = device.driverVersion;
    if (!device.modes.empty()) {
        Json modes = Json::array();
        for (const DisplayMode& mode : device.modes)
            modes.push_back(modeToJson(mode));
        json["modes"] = modes;
        json["currentMode"] = device.currentMode;
    }
    return json;
}

} // namespace

const char* adapterKindName(AdapterKind kind) {
    for (const KindName& row : kKindNames)
        if (row.kind == kind)
            return row.name;
    return "other";
}

// The allowed characters exclude '/', and the ban on a leading dot rules out "." and "..", so the
// result is one plain name. The length is tested again for callers that did not read the name
// through ObjectReader.
bool validBusMember(const std::string& member) {
    if (member.empty() || member.size() > kMaxBusMemberLength || member.front() == '.')
        return false;
    return std::all_of(member.begin(), member.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127, hence the cast.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
    });
}

nlohmann::ordered_json machineToJson(const Machine& machine) {
    Json json{{"format", kFormat}};
    if (!machine.preset.empty())
        json["preset"] = machine.preset;
    Json devices = Json::array();
    for (const DeviceDescription& device : machine.devices)
        devices.push_back(deviceToJson(device));
    json["devices"] = devices;
    if (machine.videoProcessor)
        json["videoProcessor"] = Json{{"bus", machine.videoProcessor->bus},
                                      {"device", machine.videoProcessor->device},
                                      {"pciBuses", machine.videoProcessor->pciBuses}};
    json["clock"] = clockName(machine.clock);
    json["trace"] = machine.trace;
    Json faults = Json::array();
    for (const FaultSpec& fault : machine.faults)
        faults.push_back(formatFaultSpec(fault));
    json["faults"] = faults;
    // A session that equals the default is left out; otherwise all three names are written,
    // including those that did not change.
    if (machine.session != SessionDescription{})
        json["session"] = Json{{"windowStation", machine.session.windowStation},
                               {"desktop", machine.session.desktop},
                               {"inputDesktop", machine.session.inputDesktop}};
    if (machine.syncBus)
        json["syncBus"] =
            Json{{"path", machine.syncBus->path}, {"member", machine.syncBus->member}};
    return json;
}

// `error` is set only on failure. Exceptions other than SchemaError pass through to the caller.
std::optional<Machine> machineFromJson(const nlohmann::ordered_json& json, std::string& error) {
    try {
        return readMachine(json);
    } catch (const SchemaError& schemaError) {
        error = schemaError.what();
    }
    return std::nullopt;
}

std::optional<Machine> parseMachine(const std::string& text, std::string& error) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception& parseError) {
        // A syntax error, or a number too large for any type (out_of_range);
        // what() begins with "[json.exception.parse_error.101] "; keep the rest.
        const std::string message = parseError.what();
        const size_t end = message.find("] ");
        error = end == std::string::npos ? message : message.substr(end + 2);
        return std::nullopt;
    }
    return machineFromJson(json, error);
}

// Strings in the machine must be valid UTF-8, because dump throws on anything else.
std::string serializeMachine(const Machine& machine) {
    return machineToJson(machine).dump(2) + "\n";
}

} // namespace kt::sim
