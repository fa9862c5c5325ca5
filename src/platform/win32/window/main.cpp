// Tarnwick's entry on Windows: a GUI program without a console. Its
// arguments, the command line included, are ignored.
#include "program.h"
#include "window_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return tarnwick::Program(tarnwick::processWindowSystem()).run();
}
