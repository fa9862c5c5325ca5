// Quillon's entry outside Windows: the command line is the program's
// arguments joined by single spaces, and a message box is a line on standard
// error, "Quillon: " and its text.
#include "quillon.h"

#include <cstdio>
#include <string>

namespace {

void printMessage(const char* text) {
    std::fprintf(stderr, "%s: %s\n", quillon::kCaption, text);
}

} // namespace

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    try {
        return quillon::run(commandLine.c_str(), printMessage);
    } catch (...) {
        return 0; // the tool's exit code is always 0
    }
}
