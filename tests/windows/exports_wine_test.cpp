// The DLLs as GetProcAddress sees them: every name of their .def files is
// found undecorated, and no decorated one is.
#include "platform/win32/testing/win32_testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kt::test {
namespace {

namespace testing = kt::platform::win32::testing;

// The names a .def file exports: "name@bytes" lines after EXPORTS.
std::vector<std::string> namesOf(const char* defFile) {
    // A file that cannot be opened yields no lines and so an empty list, which the caller catches
    // by comparing the count.
    std::ifstream file(defFile);
    std::vector<std::string> names;
    bool exports = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("EXPORTS", 0) == 0)
            exports = true;
        else if (exports && line.size() > 4 && line[0] == ' ')
            names.push_back(line.substr(4, line.find('@') - 4));
    }
    return names;
}

struct Library {
    const char* dll;
    const char* defFile;
    // The expected number of exports. Without it, a parser that matched too few lines would let
    // the loop over the names pass unnoticed; it must change whenever an export is added or
    // removed.
    size_t count;
};

class ExportsOnWine : public ::testing::TestWithParam<Library> {};

TEST_P(ExportsOnWine, EveryFunctionIsFoundByItsPlainName) {
    const Library& library = GetParam();
    const std::string dll = testing::programFolder() + "\\" + library.dll;
    ASSERT_TRUE(testing::loadLibrary(dll));
    const std::vector<std::string> names = namesOf(library.defFile);
    ASSERT_EQ(names.size(), library.count) << library.defFile;
    for (const std::string& name : names) {
        EXPECT_TRUE(testing::findsProcedure(dll, name.c_str())) << name;
        EXPECT_FALSE(testing::findsProcedure(dll, ("_" + name).c_str())) << name;
    }
    // This form would be found if the byte suffix of the .def entry had been kept in the export
    // table.
    EXPECT_FALSE(testing::findsProcedure(dll, "zantInit@0"));
}

INSTANTIATE_TEST_SUITE_P(OnWine, ExportsOnWine,
                         ::testing::Values(Library{"libzant.dll", KT_ZANT_DEF, 129},
                                           Library{"libobx.dll", KT_OBX_DEF, 4}),
                         [](const auto& param) {
                             // The index follows the order of the Values list, 0 for libzant and 1
                             // for libobx, so reordering the list would swap the names.
                             return std::string(param.index ? "obx" : "zant");
                         });

} // namespace
} // namespace kt::test
