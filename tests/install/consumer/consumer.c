/* A C program as a user of the installed libraries writes it: only the
 * installed headers and libraries, found through the package or pkg-config. */
#include <kt/obx.h>
#include <kt/zant.h>

#include <stdio.h>

int main(void) {
    ZantContext context = zantInit();
    if (context == NULL) {
        fprintf(stderr, "consumer: no board found\n");
        return 1;
    }
    uint32_t deviceId = 0;
    uint32_t chips = 0;
    const int answered = zantGetDeviceId(context, &deviceId) == ZANT_NO_ERROR &&
                         zantGetNumChips(context, &chips) == ZANT_NO_ERROR;
    zantTakedown(context);
    if (!answered) {
        fprintf(stderr, "consumer: the board did not answer\n");
        return 1;
    }
    int present = 0;
    if (obxIsObxPresent(&present) != OBX_ERROR_NO_ERROR) {
        fprintf(stderr, "consumer: the video processor could not be looked for\n");
        return 1;
    }
    printf("device 0x%X with %u chips; video processor %s\n", (unsigned)deviceId,
           (unsigned)chips, present ? "present" : "absent");
    return 0;
}
