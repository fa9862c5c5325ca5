// Tarnwick's entry on Windows: a GUI program without a console. Its
// arguments, the command line included, are ignored.
#include "kt/ktControlServer/program.h"
#include "win32_window_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The program leaves its window and contexts to the end of the process,
    // so the layer that holds them is never destroyed.
    static auto* const system = new tarnwick::Win32WindowSystem;
    return tarnwick::Program(*system).run();
}
