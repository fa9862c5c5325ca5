/* library_cost FUNCTION CALLS: the library's own cost of one getter of the
 * form int32_t f(ZantContext, uint32_t*), called directly from C, in
 * nanoseconds per call, against the machine KTSIM_HOME names. */
#define _POSIX_C_SOURCE 200809L
#include "kt/zant.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef int32_t (*Getter)(ZantContext, uint32_t*);

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: library_cost FUNCTION CALLS\n");
        return 2;
    }
    void* self = dlopen(NULL, RTLD_NOW);
    Getter getter = NULL;
    *(void**)&getter = self != NULL ? dlsym(self, argv[1]) : NULL;
    const long calls = atol(argv[2]);
    ZantContext context = zantInit();
    if (getter == NULL || context == NULL || calls <= 0) {
        fprintf(stderr, "library_cost: no %s, no board, or no calls\n", argv[1]);
        return 1;
    }
    uint32_t value = 0;
    const double start = now();
    for (long i = 0; i < calls; ++i)
        if (getter(context, &value) != ZANT_NO_ERROR)
            return 1;
    printf("%.1f\n", (now() - start) / (double)calls);
    zantTakedown(context);
    return 0;
}
