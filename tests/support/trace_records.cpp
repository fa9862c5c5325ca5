// Reading the trace back: one JSON line per escape or registry write.
#include "sim_home.h"

#include "platform/sim/admin/admin.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kt::test {
namespace {

// Returns the value of one hex digit in either case, or -1 for any other character, which
// bytesFromHex turns into an exception.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Fills only the fields that belong to the line's kind and leaves the rest at their defaults. Keys
// read with at() are required, and a missing one throws a JSON exception that trace() reports with
// the line number. Keys read with value() or tested with contains() are optional.
TraceRecord recordFromJson(const nlohmann::json& line) {
    TraceRecord record;
    record.kind = line.at("kind").get<std::string>();
    record.time = line.at("time").get<std::string>();
    record.pid = line.at("pid").get<int>();
    if (record.kind == "escape") {
        record.device = line.at("device").get<std::string>();
        record.code = line.at("code").get<int32_t>();
        // An absent subfunction leaves sub empty, which keeps it distinct from a subfunction of 0.
        if (line.contains("subfunction"))
            record.sub = line.at("subfunction").get<uint32_t>();
        record.in = bytesFromHex(line.at("in").get<std::string>());
        record.outSize = line.at("outSize").get<int32_t>();
        record.out = bytesFromHex(line.at("out").get<std::string>());
        record.ret = line.at("result").get<int32_t>();
    } else if (record.kind == "display") {
        record.op = line.at("op").get<std::string>();
        record.device = line.at("device").get<std::string>();
        // Every integer member is kept under its own JSON name, including pid; strings, booleans
        // and floating-point numbers are skipped.
        for (const auto& [name, value] : line.items())
            if (value.is_number_integer())
                record.values[name] = value.get<int64_t>();
    } else if (record.kind == "session" || record.kind == "shell") {
        record.op = line.at("op").get<std::string>();
        // value() falls back to the default only when the key is absent; a member of the wrong
        // type still throws. The default also fixes the type read, hence 0u for the unsigned
        // folder.
        record.station = line.value("station", "");
        record.desktop = line.value("desktop", "");
        record.ok = line.at("ok").get<bool>();
        record.folder = line.value("folder", 0u);
        record.path = line.value("path", "");
        record.file = line.value("file", "");
        record.exitCode = line.value("exitCode", -1);
    } else if (record.kind == "device") {
        record.op = line.at("op").get<std::string>();
        record.ok = line.at("ok").get<bool>();
        if (record.op == "open")
            record.name = line.at("name").get<std::string>();
        if (record.op == "control") {
            // The JSON key is "code" as on escape lines, but here it goes to controlCode and code
            // stays 0.
            record.controlCode = line.at("code").get<uint32_t>();
            record.in = bytesFromHex(line.at("in").get<std::string>());
            record.outSize = line.at("outSize").get<int32_t>();
            record.out = bytesFromHex(line.at("out").get<std::string>());
        }
    } else if (record.kind == "register") {
        record.op = line.at("op").get<std::string>();
        record.window = line.at("window").get<uint32_t>();
        record.offset = line.at("offset").get<uint32_t>();
        record.value = line.at("value").get<uint32_t>();
    } else if (record.kind == "sleep") {
        record.ms = line.at("ms").get<uint32_t>();
        record.clock = line.at("clock").get<std::string>();
    } else {
        // Every kind not named above is read as a registry line, so a new kind needs its own
        // branch. A createKey line sets just op and key.
        record.op = line.at("op").get<std::string>();
        record.key = line.at("key").get<std::string>();
        if (record.op == "setValue") {
            record.name = line.at("name").get<std::string>();
            record.type = line.at("type").get<uint32_t>();
            record.data = bytesFromHex(line.at("data").get<std::string>());
        }
    }
    return record;
}

} // namespace

std::vector<uint8_t> bytesFromHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        throw std::runtime_error("odd number of hex digits");
    std::vector<uint8_t> bytes(hex.size() / 2);
    // Each byte takes two digits, high one first: "0a1b" gives 0 * 16 + 10 = 10, then 1 * 16 + 11
    // = 27. Empty text gives no bytes.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw std::runtime_error("malformed hex text '" + std::string(hex) + "'");
        bytes[i] = uint8_t(high * 16 + low);
    }
    return bytes;
}

std::vector<TraceRecord> SimHome::trace() const {
    std::vector<TraceRecord> records;
    // A trace file that cannot be opened makes the first getline fail, so the result is an empty
    // list and not an error.
    std::ifstream file(kt::sim::admin::tracePath());
    std::string line;
    for (size_t number = 1; std::getline(file, line); ++number) {
        try {
            // Each line must be a complete JSON value; a blank line is a parse error and ends the
            // reading with an exception.
            records.push_back(recordFromJson(nlohmann::json::parse(line)));
        } catch (const nlohmann::json::exception& error) {
            throw std::runtime_error("trace line " + std::to_string(number) + ": " + error.what());
        }
    }
    return records;
}

} // namespace kt::test
