// Tarnwick's entry outside Windows. The command line is ignored.
#include "program.h"
#include "window_system.h"

int main() {
    return tarnwick::Program(tarnwick::processWindowSystem()).run();
}
