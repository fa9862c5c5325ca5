/* process_init [init | calls N]: a program linked with the board library.
 * Given "init", it opens a context on the board of the machine KTSIM_HOME
 * names and takes it down again; given "calls N", it also calls
 * zantGetNumChips N times in between; without either, does nothing.
 * ratios_bench starts it to see what zantInit adds to a fresh process, and
 * counts the system calls of the calls under strace. */
#include "kt/zant.h"

#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    const int init = argc > 1 && strcmp(argv[1], "init") == 0;
    const int calling = argc > 2 && strcmp(argv[1], "calls") == 0;
    if (!init && !calling)
        return 0;
    ZantContext context = zantInit();
    if (context == NULL)
        return 1;
    const long calls = calling ? strtol(argv[2], NULL, 10) : 0;
    uint32_t chips = 0;
    for (long i = 0; i < calls; ++i)
        if (zantGetNumChips(context, &chips) != ZANT_NO_ERROR)
            return 1;
    zantTakedown(context);
    return 0;
}
