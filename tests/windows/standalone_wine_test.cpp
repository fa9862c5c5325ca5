// The programs as a Windows machine gets them: each copied into an empty
// folder, with only the project's own DLLs it imports beside it, starts and
// ends with exit code 0. A program that needed the compiler's run-time DLLs
// (libstdc++-6.dll, libgcc_s_*.dll), which no Windows system has, would not
// even start (STATUS_DLL_NOT_FOUND).
#include "platform/win32/testing/win32_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kt::test {
namespace {

namespace testing = kt::platform::win32::testing;

struct Standalone {
    const char* program;
    std::vector<const char*> dlls; // the project's own, copied beside it
};

class StandaloneOnWine : public ::testing::TestWithParam<Standalone> {};

TEST_P(StandaloneOnWine, StartsFromAnEmptyFolderAndExitsZero) {
    const Standalone& c = GetParam();
    const std::string folder = std::string("C:\\kt-standalone\\") + c.program;
    ASSERT_TRUE(testing::createDirectories(folder));
    const std::string built = testing::programFolder();
    for (const char* file : c.dlls)
        ASSERT_TRUE(testing::copyFile(built + "\\" + file, folder + "\\" + file)) << file;
    const std::string program = folder + "\\" + c.program;
    ASSERT_TRUE(testing::copyFile(built + "\\" + c.program, program));

    EXPECT_EQ(testing::runAndWait("\"" + program + "\""), 0) << "0xC0000135: a DLL is missing";
}

INSTANTIATE_TEST_SUITE_P(OnWine, StandaloneOnWine,
                         ::testing::Values(Standalone{"Tarnwick.exe", {}},
                                           Standalone{"dll_caller.exe",
                                                      {"libzant.dll", "libobx.dll"}}),
                         [](const auto& param) { return std::to_string(param.index); });

} // namespace
} // namespace kt::test
