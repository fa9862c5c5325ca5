// The fields of the three public records, in record order: one list per
// record, used for the record accessors and for the dictionaries that the
// function wrappers exchange (the keys are the field names).
#pragma once

#define KT_ZANT_VIDEO_TIMING_FIELDS(X)                                                             \
    X(ZantVideoTiming, hTotal)                                                                     \
    X(ZantVideoTiming, hDisplay)                                                                   \
    X(ZantVideoTiming, hSyncStart)                                                                 \
    X(ZantVideoTiming, hSyncWidth)                                                                 \
    X(ZantVideoTiming, hPolarity)                                                                  \
    X(ZantVideoTiming, vTotal)                                                                     \
    X(ZantVideoTiming, vDisplay)                                                                   \
    X(ZantVideoTiming, vSyncStart)                                                                 \
    X(ZantVideoTiming, vSyncWidth)                                                                 \
    X(ZantVideoTiming, vPolarity)                                                                  \
    X(ZantVideoTiming, pixelClock)                                                                 \
    X(ZantVideoTiming, vRefresh)

// Three rows give 2 * 3 + 3 = 9 script functions, the last three being new_, delete_ and the class
// registration. A row added to a list raises the total of 59 asserted in records.cpp by two.
#define KT_ZANT_SYSTEM_VIDEO_MODE_FIELDS(X)                                                        \
    X(ZantSystemVideoMode, width)                                                                  \
    X(ZantSystemVideoMode, height)                                                                 \
    X(ZantSystemVideoMode, refresh)

// A listed field must be a uint32_t, int32_t or double, the types for which records.cpp has
// argument codes.
#define KT_ZANT_FAN_TEMP_VALUES_FIELDS(X)                                                          \
    X(ZantFanTempValues, FPGATemp)                                                                 \
    X(ZantFanTempValues, LM80Temp)                                                                 \
    X(ZantFanTempValues, r0FanSpeed)                                                               \
    X(ZantFanTempValues, r1FanSpeed)                                                               \
    X(ZantFanTempValues, r0PkgTemp)                                                                \
    X(ZantFanTempValues, r1PkgTemp)                                                                \
    X(ZantFanTempValues, r0BrdTemp)                                                                \
    X(ZantFanTempValues, r1BrdTemp)                                                                \
    X(ZantFanTempValues, r0MemTemp)                                                                \
    X(ZantFanTempValues, r1MemTemp)
