/* Calls zantGetNumChips as often as its argument says, on one context: the
 * state lock's test counts the system calls of a short and a long run, whose
 * difference is what the calls themselves cost. */
#include "kt/zant.h"

#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const long calls = strtol(argv[1], NULL, 10);
    ZantContext context = zantInit();
    if (context == NULL)
        return 3;
    uint32_t chips = 0;
    for (long i = 0; i < calls; ++i)
        if (zantGetNumChips(context, &chips) != ZANT_NO_ERROR)
            return 4;
    zantTakedown(context);
    return 0;
}
