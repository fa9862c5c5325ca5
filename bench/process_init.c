/* process_init [init]: a program linked with the board library that, given
 * "init", opens a context on the board of the machine KTSIM_HOME names and
 * takes it down again; without it, does nothing. hot_paths_bench starts both
 * to see what zantInit adds to a fresh process. */
#include "kt/zant.h"

#include <string.h>

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "init") == 0) {
        ZantContext context = zantInit();
        if (context == NULL)
            return 1;
        zantTakedown(context);
    }
    return 0;
}
