// Registry helpers for the tests of the settings store and the options built
// on it: the keys of the context's board, and values read and placed through
// the sim's admin API (the operator's hand, beside the library's own calls).
#pragma once

#include "kt/zant/context.h"
#include "platform/sim/admin/admin.h"
#include "zant_test_support.h"

#include <bit>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kt::test {

namespace reg = kt::platform::reg;

inline std::string settingsKey(ZantContext context) {
    return std::string(context->driverKeyPath) + "\\Corvalt";
}

inline std::string chipKey(ZantContext context, uint32_t chip) {
    return settingsKey(context) + "\\PerChipState" + std::to_string(chip);
}

// The stored value, or nothing when the key or the value is missing.
inline std::optional<kt::sim::RegistryValue> storedValue(const std::string& key,
                                                         const std::string& name) {
    std::optional<kt::sim::RegistryValue> value;
    const kt::sim::Status status = kt::sim::admin::findRegistryValue(key, name, value);
    if (!status.ok())
        ADD_FAILURE() << status.message();
    return value;
}

inline std::optional<uint32_t> storedDword(const std::string& key, const std::string& name) {
    const auto value = storedValue(key, name);
    if (!value || value->type != reg::kTypeDword || value->data.size() != 4)
        return std::nullopt;
    return wordAt(value->data, 0);
}

inline bool keyExists(const std::string& key) {
    kt::sim::KeyListing listing;
    return kt::sim::admin::listRegistryKey(key, listing).ok();
}

inline void placeValue(const std::string& key, const std::string& name, uint32_t type,
                       const std::vector<uint8_t>& data) {
    const kt::sim::Status status = kt::sim::admin::setRegistryValue(key, name, type, data);
    ASSERT_TRUE(status.ok()) << status.message();
}

inline void placeDword(const std::string& key, const std::string& name, uint32_t value) {
    placeValue(key, name, reg::kTypeDword, wordBytes({value}));
}

inline void removeValue(const std::string& key, const std::string& name) {
    const kt::sim::Status status = kt::sim::admin::deleteRegistryValue(key, name);
    ASSERT_TRUE(status.ok()) << status.message();
}

// Registry writes the library made since the trace was switched on.
inline std::vector<TraceRecord> registryWrites(const SimHome& home) {
    std::vector<TraceRecord> writes;
    for (const TraceRecord& record : home.trace())
        if (record.kind == "registry")
            writes.push_back(record);
    return writes;
}

inline uint32_t bitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

inline std::vector<float> identityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

} // namespace kt::test
