// Tarnwick's entry on X11. The command line is ignored.
#include "kt/ktControlServer/program.h"
#include "xlib_window_system.h"

int main() {
    // The program leaves its window and contexts to the end of the process,
    // so the layer that holds them is never destroyed.
    static auto* const system = new tarnwick::XlibWindowSystem;
    return tarnwick::Program(*system).run();
}
