/* A C program that calls both DLLs as a Windows caller does: through their
 * import libraries, with the headers' calling convention. On i686 it links
 * only when the import libraries carry the decorated names the compiler
 * asks for; under Wine it shows that each call reaches the DLL and returns. */
#include <kt/obx.h>
#include <kt/zant.h>

#include <stdio.h>

int main(void) {
    ZantContext context = zantInit();
    uint32_t deviceId = 0;
    int present = -1;
    const int found = obxIsObxPresent(&present);
    printf("zantInit: %s\n", context ? "a context" : "null");
    printf("zantGetDeviceId(null): %d\n", (int)zantGetDeviceId(NULL, &deviceId));
    printf("obxIsObxPresent: %d present %d\n", found, present);
    zantTakedown(context);
    zantTakedown(NULL);
    return 0;
}
