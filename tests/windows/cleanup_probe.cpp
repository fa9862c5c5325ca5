// Stands in for the cleanup program in the Wine tests: writes the window
// station and desktop it was started on, as "STATION\DESKTOP", to probe.txt
// beside itself.
#include "platform/win32/testing/win32_testing.h"

#include <fstream>

int main() {
    namespace testing = kt::platform::win32::testing;
    std::ofstream report(testing::programFolder() + "\\probe.txt", std::ios::binary);
    report << testing::objectName(testing::currentWindowStation()) << '\\'
           << testing::objectName(testing::currentThreadDesktop());
    return report ? 0 : 1;
}
