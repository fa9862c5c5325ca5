// A key of its own below HKEY_LOCAL_MACHINE\SOFTWARE\KtWineTests for each
// test, removed before and after, so tests share the run's Wine prefix
// without sharing any state.
#pragma once

#include "platform/win32/testing/win32_testing.h"
#include "seam/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kt::test {

// Fixture that works out a path for the running test but creates no key there. Tests make the keys
// they need through the helpers, because whether a key exists is part of what some of them check.
class WineRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // For a parameterised test both names contain a slash, so the result is, for example,
        // SOFTWARE\KtWineTests\OnWine_BinaryValueSizes.ReadAsTheRowAllows_exact.
        path_ =
            std::string("SOFTWARE\\KtWineTests\\") + info->test_suite_name() + "." + info->name();
        for (char& c : path_)
            if (c == '/')
                c = '_'; // parameterised names
        ASSERT_TRUE(platform::win32::testing::deleteKeyTree(path_.c_str()));
    }
    void TearDown() override { platform::win32::testing::deleteKeyTree(path_.c_str()); }

    platform::RegistryPort& registry() { return *platform::ports().registry; }
    const char* path() const { return path_.c_str(); }
    std::string below(const char* tail) const { return path_ + "\\" + tail; }

    // Creates the key (and its parents) at `keyPath`.
    void createKey(const std::string& keyPath) {
        platform::RegistryKey key = nullptr;
        // A failed ASSERT leaves only this helper; the test is marked as failed but its body goes
        // on.
        ASSERT_EQ(registry().createKey(keyPath.c_str(), platform::reg::kKeyWrite, &key),
                  platform::reg::kSuccess);
        registry().closeKey(key);
    }
    // Opens the key instead of creating it, so that the check cannot bring about what it looks
    // for. Any failure to open counts as absent.
    bool keyExists(const std::string& keyPath) {
        platform::RegistryKey key = nullptr;
        if (registry().openKey(keyPath.c_str(), platform::reg::kKeyRead, &key) !=
            platform::reg::kSuccess)
            return false;
        registry().closeKey(key);
        return true;
    }
    // Goes through createKey, so a test can store a value below keys that do not exist yet.
    void setValue(const std::string& keyPath, const char* name, uint32_t type, const void* data,
                  uint32_t size) {
        platform::RegistryKey key = nullptr;
        ASSERT_EQ(registry().createKey(keyPath.c_str(), platform::reg::kKeyWrite, &key),
                  platform::reg::kSuccess);
        // EXPECT instead of ASSERT, so that the key is closed even when the write fails.
        EXPECT_EQ(registry().setValue(key, name, type, data, size), platform::reg::kSuccess);
        registry().closeKey(key);
    }
    // The value's type and bytes, as the system holds them.
    bool queryValue(const std::string& keyPath, const char* name, uint32_t& type,
                    std::string& bytes) {
        platform::RegistryKey key = nullptr;
        if (registry().openKey(keyPath.c_str(), platform::reg::kKeyRead, &key) !=
            platform::reg::kSuccess)
            return false;
        char buffer[256] = {};
        // Goes in as the buffer's capacity and comes back as the value's length, so this helper
        // serves values of up to 256 bytes.
        uint32_t size = sizeof buffer;
        const bool found =
            registry().queryValue(key, name, &type, buffer, &size) == platform::reg::kSuccess;
        registry().closeKey(key);
        // After a failed query the size may not describe the buffer, so the bytes are emptied
        // instead.
        bytes.assign(buffer, found ? size : 0);
        return found;
    }

private:
    std::string path_;
};

} // namespace kt::test
