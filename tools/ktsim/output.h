// How ktsim reports: a short readable text by default, or with --json one
// JSON document on standard output (`trace show --json`: one record per
// line). Every command's JSON follows the same convention, so scripts read
// all of them alike:
// - Names are lowerCamelCase words that say what the field is
//   ("swapInterval", "verticalSyncAlignStatus"), with the unit as a suffix
//   where there is one ("fpgaC", "fanRpm", "refreshHz", "pixelClockKhz").
// - Numbers are JSON numbers, ids and codes too (a device id is 1288, not
//   "0x508"); hex appears only in the text view. Bytes are hex strings.
// - A value that has a meaning carries it beside the raw one: an enumerated
//   value is {"value": 1, "name": "master"}, a float kept as its bit pattern
//   is the float, a sensor reading is in degrees Celsius or RPM.
// - Times are RFC 3339 UTC strings ("2026-12-15T07:40:01.250Z") named
//   "time" or "...At".
// - What is not there is null, never left out of an object whose schema
//   lists it.
// Errors go to standard error as "ktsim: ...", never into the JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace ktsim {

using Json = nlohmann::ordered_json;

// Prints the document, indented, and a newline.
void printJson(const Json& json);

// {"value": value, "name": names[value]}; without "name" when the value has none.
Json namedValue(uint32_t value, std::span<const std::string_view> names);

// A float kept as its bit pattern; null when it is no finite number, which
// JSON cannot hold.
Json floatJson(uint32_t bits);

} // namespace ktsim
