// Where a new machine's cleanup program comes from: the user's setting, else
// the place the program or library carrying the sim is installed in, by the
// install layout (the prefix is what remains of the object's folder).
#include "platform/sim/machine/cleanup_program.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>

namespace {

using kt::sim::findCleanupProgram;
using kt::sim::installedCleanupProgram;
using kt::sim::kCleanupProgramVariable;

// Debian's layout: programs in bin, libraries in the multiarch folder.
constexpr std::array<std::string_view, 3> kFolders = {"bin", "lib/x86_64-linux-gnu",
                                                      "lib/python3/dist-packages"};

std::set<std::string>& existing() {
    static std::set<std::string> files;
    return files;
}

bool exists(const std::string& path) {
    return existing().contains(path);
}

std::string found(std::string_view objectFolder, std::string_view cleanupFolder = "bin") {
    return installedCleanupProgram(objectFolder, kFolders, cleanupFolder, "Tarnwick", exists);
}

struct Case {
    const char* objectFolder;
    const char* expected; // "" when none is found
};

TEST(CleanupProgram, IsFoundFromTheFolderTheObjectIsInstalledIn) {
    existing() = {"/usr/bin/Tarnwick", "/opt/kt/bin/Tarnwick", "/bin/Tarnwick"};
    const Case cases[] = {
        {"/usr/bin", "/usr/bin/Tarnwick"},                             // ktsim
        {"/usr/lib/x86_64-linux-gnu", "/usr/bin/Tarnwick"},            // libzant.so
        {"/usr/lib/python3/dist-packages", "/usr/bin/Tarnwick"},       // _zant
        {"/opt/kt/lib/python3/dist-packages", "/opt/kt/bin/Tarnwick"}, // another prefix
        {"/lib/x86_64-linux-gnu", "/bin/Tarnwick"},                    // the root as prefix
        {"/srv/kt/lib/x86_64-linux-gnu", ""}, // a prefix without the program
        {"/usr/notbin", ""},                  // only whole folder names match
        {"/usr/lib", ""},                     // not a folder of the layout
        {"/opt/kt/build", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.objectFolder), c.expected) << c.objectFolder;
}

TEST(CleanupProgram, AnAbsoluteCleanupFolderIsUsedAsItIs) {
    existing() = {"/usr/libexec/kt/Tarnwick"};
    EXPECT_EQ(found("/usr/bin", "/usr/libexec/kt"), "/usr/libexec/kt/Tarnwick");
}

// Sets an environment variable for one test, restoring it afterwards.
class Setting {
public:
    Setting(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~Setting() {
        if (old_.empty())
            unsetenv(name_);
        else
            setenv(name_, old_.c_str(), 1);
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    const char* name_;
    std::string old_;
};

TEST(CleanupProgram, TheUsersSettingComesFirst) {
    const Setting named(kCleanupProgramVariable, "/somewhere/Tarnwick");
    std::string program;
    ASSERT_TRUE(findCleanupProgram(program).ok());
    EXPECT_EQ(program, "/somewhere/Tarnwick");
}

TEST(CleanupProgram, ARelativeSettingIsRefusedWithTheReason) {
    const Setting named(kCleanupProgramVariable, "bin/Tarnwick");
    std::string program;
    const kt::sim::Status status = findCleanupProgram(program);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(kCleanupProgramVariable), std::string::npos);
    EXPECT_NE(status.message().find("absolute"), std::string::npos);
}

// This test program lives in the build tree, whose note names the build's Tarnwick.
TEST(CleanupProgram, TheBuildTreeNamesItsOwnProgram) {
    const Setting unset(kCleanupProgramVariable, "");
    std::string program;
    ASSERT_TRUE(findCleanupProgram(program).ok());
    EXPECT_TRUE(program.ends_with("/Tarnwick")) << program;
}

} // namespace
