// Shared helpers of the simulated registry's tests.
#pragma once

#include "platform/sim/registry/sqlite_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kt::sim::testing {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ktreg-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> bytesOf(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> dwordBytes(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// A registry in the test's own directory.
class RegistryTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path dbFile = dir.path() / "registry.db";
    SqliteRegistry registry{dbFile};

    void SetUp() override { ASSERT_TRUE(registry.ok()) << registry.error(); }

    // Opens a key that the test expects to exist.
    kt::platform::RegistryKey openOrFail(const char* path, uint32_t access) {
        kt::platform::RegistryKey key = nullptr;
        EXPECT_EQ(registry.openKey(path, access, &key), kt::platform::reg::kSuccess) << path;
        return key;
    }

    // Reads a whole value through the port; the status of the read otherwise.
    int32_t read(const char* path, const char* name, RegistryValue& value) {
        kt::platform::RegistryKey key = nullptr;
        int32_t status = registry.openKey(path, kt::platform::reg::kKeyRead, &key);
        if (status != kt::platform::reg::kSuccess)
            return status;
        uint32_t size = 0;
        status = registry.queryValue(key, name, &value.type, nullptr, &size);
        if (status == kt::platform::reg::kSuccess) {
            value.data.resize(size);
            status = registry.queryValue(key, name, &value.type, value.data.data(), &size);
        }
        registry.closeKey(key);
        return status;
    }
};

} // namespace kt::sim::testing
