// tarnwick_setup: Tarnwick's run without its ten frames: the window, the pixel
// format, the context made current, then exit as Tarnwick does. Beside the
// whole program it shows how much of a run the frames take.
#include "program.h"
#include "xlib_window_system.h"

int main() {
    // Left to the end of the process, as in Tarnwick.
    static auto* const system = new tarnwick::XlibWindowSystem;
    tarnwick::Program program(*system);
    program.createTestWindow();
    program.createTestContext();
    return 0;
}
