// Tarnwick's entry outside Windows. The command line is ignored, but for
// --help and --version, which print and exit without opening a window.
#include "program.h"
#include "window_system.h"

#include <cstdio>
#include <cstring>

namespace {

// Answers the two options that print and exit, or else builds a Program on the process-wide
// window-system layer and returns what its run gives.
constexpr const char* kHelp =
    "usage: Tarnwick [--help | --version]\n"
    "\n"
    "The cleanup program the board library runs after every genlock change, so\n"
    "that the display outputs resume cleanly: it opens a small OpenGL window in\n"
    "the top right corner of the primary screen, draws ten single-buffered\n"
    "frames into it and ends. On Linux it draws on the X display that DISPLAY\n"
    "names. Every step reports the last system error and the pending OpenGL\n"
    "error on standard error, and no failure stops the program. Any other\n"
    "argument is ignored.\n"
    "\n"
    "options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Exit status: always 0.\n";

} // namespace

int main(int argc, char** argv) {
    // An option counts only when it is the sole argument: "--help" prints the text, while "--help
    // x" has argc 3 and starts the drawing run.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Tarnwick %s\n", KT_VERSION);
        return 0;
    }
    // The layer is asked for only here, so the two options above never create it. The temporary
    // Program lives until run has returned.
    return tarnwick::Program(tarnwick::processWindowSystem()).run();
}
