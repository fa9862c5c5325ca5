#include "output.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ktsim {

void printJson(const Json& json) {
    // Any byte a name may hold stays valid JSON text.
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

Json namedValue(uint32_t value, std::span<const std::string_view> names) {
    Json json{{"value", value}};
    if (value < names.size() && !names[value].empty())
        json["name"] = names[value];
    return json;
}

Json floatJson(uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value))
        return nullptr;
    // The shortest text that reads back as the same float, so 2.2f shows as
    // 2.2 and not as 2.2000000476837158.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return Json(std::strtod(std::string(text, end).c_str(), nullptr));
}

} // namespace ktsim
