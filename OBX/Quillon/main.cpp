// Quillon's entry outside Windows: the command line is the program's
// arguments joined by single spaces, and a message box is a line on standard
// error, "Quillon: " and its text. --help and --version alone print and exit
// without touching the device (as a mode they would read as 0).
#include "quillon.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kHelp =
    "usage: Quillon [MODE]\n"
    "       Quillon --help | --version\n"
    "\n"
    "Writes the video-processor device's mode: opens the device's driver, maps\n"
    "its register window, rewrites the mode field of the control register\n"
    "(keeping bits 8 to 15) and unmaps it. MODE is read as C's atoi reads it\n"
    "(leading blanks, a sign, decimal digits; none give 0): 0 disabled,\n"
    "1 VeviVuzor, 2 stereo; any other number writes nothing. A failure is one\n"
    "line on standard error (\"Cannot Open kbOBX Driver\", \"MapMemory\n"
    "DeviceIoControl Failed\"); success prints nothing.\n"
    "\n"
    "options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Exit status: always 0.\n";

void printMessage(const char* text) {
    std::fprintf(stderr, "%s: %s\n", quillon::kCaption, text);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Quillon %s\n", KT_VERSION);
        return 0;
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    try {
        return quillon::run(commandLine.c_str(), printMessage);
    } catch (...) {
        return 0; // the tool's exit code is always 0
    }
}
