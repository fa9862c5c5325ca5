/* Compiled as C to keep the public header usable from C callers, with the
 * record layouts that every platform sees. */
#include "kt/zant.h"

#include <stddef.h>

_Static_assert(sizeof(ZantVideoTiming) == 48, "twelve 32-bit words");
_Static_assert(sizeof(ZantSystemVideoMode) == 12, "three 32-bit words");
_Static_assert(offsetof(ZantFanTempValues, r0FanSpeed) == 16, "two doubles first");
_Static_assert(offsetof(ZantVideoTiming, vRefresh) == 44, "vRefresh is the last word");

int zant_header_check(void);
int zant_header_check(void) {
    ZantContext context = zantInit();
    uint32_t chips = 0;
    int32_t result = zantGetNumChips(context, &chips);
    zantTakedown(context);
    return (int)result;
}
