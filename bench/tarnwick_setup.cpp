// tarnwick_setup: Tarnwick's run without its ten frames: the window, the pixel
// format, the context made current, then exit as Tarnwick does. Beside the
// whole program it shows how much of a run the frames take.
#include "program.h"
#include "window_system.h"

int main() {
    tarnwick::Program program(tarnwick::processWindowSystem());
    program.createTestWindow();
    program.createTestContext();
    return 0;
}
