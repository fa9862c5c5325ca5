// Quillon's entry on Windows: a GUI program without a console. The command
// line is the text the GUI entry hands over after the program name, and
// every message is a message box with no owner window.
#include "quillon.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

void showMessageBox(const char* text) {
    MessageBoxA(nullptr, text, quillon::kCaption, MB_OK);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    return quillon::run(commandLine, showMessageBox);
}
