/*
 * zant.h - public interface of the board-control library.
 *
 * A caller opens a context on a board with zantInit(), reads and changes
 * the board's settings through the functions below, and releases the
 * context with zantTakedown(). Every function except zantInit,
 * zantInitDisplay and zantTakedown returns a 32-bit result code
 * (ZANT_NO_ERROR on success); answers travel through out-parameters, which
 * are written only on success, except where a function's comment below says
 * otherwise.
 *
 * Every 32-bit value has a fixed-width type so that the ABI is the same on
 * 64-bit Linux and on 32-bit Windows.
 */
#ifndef KT_ZANT_H
#define KT_ZANT_H

#include <stdint.h>

#if defined(_WIN32)
/* libzant.dll's exports are named by its .def file, undecorated; a copy of the
 * library inside another DLL (libobx.dll) exports none of them. */
#define ZANT_CALL __stdcall
#define ZANT_API
#else
#define ZANT_CALL
#if defined(ZANT_BUILDING_LIBRARY)
/* GCC and Clang leave a symbol out of the shared library's dynamic table when it is compiled with
   hidden visibility, and this attribute puts the marked functions back. ZANT_BUILDING_LIBRARY must
   be defined before this header is first included, because the include guard makes a later
   definition useless. */
#define ZANT_API __attribute__((visibility("default")))
#else
#define ZANT_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------
 * Handle
 * ------------------------------------------------------------------- */

/* Opaque handle to a context; null means that no board was found. */
typedef struct ZantContextRecord* ZantContext;

/* ---------------------------------------------------------------------
 * Constants, in the order in which the scripting module installs them
 * ------------------------------------------------------------------- */

/* switches */
#define ZANT_DISABLE 0
#define ZANT_ENABLE 1

/* video outputs */
#define ZANT_VIDEOOUT_PRIMARY 0
/* The gamma, video delay and system video mode functions take an output argument, so settings made
   for one output have to be made again for the other with a second call. */
#define ZANT_VIDEOOUT_SECONDARY 1

/* swap limit (published for callers, not enforced by the library) */
#define ZANT_MAX_SWAP_INTERVAL 15

/* device ids of the board models */
#define ZANT_DEVID_KT710D_64M 0x501
#define ZANT_DEVID_KT710Q_64M 0x502
#define ZANT_DEVID_KT710D_128M 0x503
#define ZANT_DEVID_KT710Q_128M 0x504
/* The ids are not contiguous: they run from 0x501 to 0x504 and then from 0x507 to 0x50A. A range
   test from 0x501 to 0x50A would also accept 0x505 and 0x506, which belong to no model listed
   here, so compare against the single ids. */
#define ZANT_DEVID_KT720D_256M 0x507
#define ZANT_DEVID_KT720Q_256M 0x508
#define ZANT_DEVID_KT725D_256M 0x509
#define ZANT_DEVID_KT725Q_256M 0x50A

/* supertiling */
#define ZANT_SUPERTILING_DISABLE 0
/* The values are 0, 2 and 4, not consecutive numbers. A loop or table index that counts 0, 1, 2
   would produce 1, which names no supertiling mode, and would miss 4. */
#define ZANT_SUPERTILING_2X 2
#define ZANT_SUPERTILING_4X 4

/* anisotropy limit */
#define ZANT_MAX_MAX_ANISOTROPY 16

/* result codes */
#define ZANT_NO_ERROR 0
/* These names do not cover every result: zantVerticalSyncAlign can also return 4. Callers should
   test for ZANT_NO_ERROR and treat any other code as a failure, rather than expect one of the
   named codes. */
#define ZANT_INVALID_PARAMETER 1
#define ZANT_FUNCTION_NOT_SUPPORTED 2
#define ZANT_DEVICE_NOT_FOUND 3

/* genlock mode */
#define ZANT_GENLOCK_SLAVE 0
/* Zero is the slave mode and there is no value for switching genlock off, so a zero-initialised
   mode variable already means ZANT_GENLOCK_SLAVE and ZANT_DISABLE must not be used as a genlock
   mode. */
#define ZANT_GENLOCK_MASTER 1
#define ZANT_GENLOCK_SLAVE_EXTERNAL 2

/* genlock method */
#define ZANT_GENLOCK_METHOD_1 1
/* The methods are numbered from 1, unlike the modes above, so 0 names no method and a variable
   cleared to zero has to be filled in before it is passed. */
#define ZANT_GENLOCK_METHOD_2 2

/* channel lock mode */
#define ZANT_CHANLOCK_DISABLE 0
#define ZANT_CHANLOCK_MASTER_RTK 1
/* Two values stand for a master, 1 and 2. Code that asks whether a board is a channel lock master
   has to compare with both, since a test against this one misses ZANT_CHANLOCK_MASTER_RTK. */
#define ZANT_CHANLOCK_MASTER 2
#define ZANT_CHANLOCK_SLAVE 3
/* One past the last mode: mode < ZANT_CHANLOCK_END holds for 0 to 3 and fails for 4. A mode added
   after ZANT_CHANLOCK_SLAVE has to push this value up with it. */
#define ZANT_CHANLOCK_END 4

/* channel lock test */
#define ZANT_CHANLOCK_TEST_ENABLE_0 0
#define ZANT_CHANLOCK_TEST_ENABLE_1 1
/* Off is 2 here, not 0. Passing ZANT_DISABLE would give ZANT_CHANLOCK_TEST_ENABLE_0 and so turn a
   test on. */
#define ZANT_CHANLOCK_TEST_DISABLE 2

/* gamma bounds (doubles) */
#define ZANT_MIN_GAMMA_VALUE 0.0
/* The bounds are doubles while the gamma functions take floats. Both 0.0 and 4.0 are exact in
   either type, so comparing a float with them gives no rounding surprise at the ends of the range. */
#define ZANT_MAX_GAMMA_VALUE 4.0

/* multi-chip antialiasing */
#define ZANT_MULTI_MSAA_HALF_HALF 0
#define ZANT_MULTI_MSAA_QUARTER_HALF 1
#define ZANT_MULTI_MSAA_HALF_ALL 2
#define ZANT_MULTI_MSAA_QUARTER_ALL 3
/* Off is the highest value, not 0. A cleared variable or ZANT_DISABLE selects
   ZANT_MULTI_MSAA_HALF_HALF instead, so this constant has to be named when antialiasing across
   chips is to stop. */
#define ZANT_MULTI_MSAA_DISABLE 4

/* spatial tiling */
#define ZANT_SPATIAL_TILING_DISABLE 0
#define ZANT_SPATIAL_TILING_ENABLE 1
/* Tiling is on for both 1 and 2. Testing for a value other than ZANT_SPATIAL_TILING_DISABLE
   catches both, while comparing with ZANT_SPATIAL_TILING_ENABLE overlooks this one. */
#define ZANT_SPATIAL_TILING_ENABLE_SCISSOR 2

/* enhanced video mode */
#define ZANT_EVIDEO_MODE_DISABLED 0
#define ZANT_EVIDEO_MODE_MULTISYSTEM_STEREO 1
#define ZANT_EVIDEO_MODE_DUO 2
#define ZANT_EVIDEO_MODE_PASSIVE_STEREO 3
#define ZANT_EVIDEO_MODE_ACTIVE_STEREO 4
/* The modes are plain numbers, not bits to be combined. ZANT_EVIDEO_MODE_DUO |
   ZANT_EVIDEO_MODE_ACTIVE_STEREO is 2 | 4 = 6, which names no mode, whereas the combined mode is
   5. */
#define ZANT_EVIDEO_MODE_DUO_ACTIVE_STEREO 5

/* sensor mode */
#define ZANT_SENSOR_MODE_DISABLE 0
#define ZANT_SENSOR_MODE_8BIT 1
#define ZANT_SENSOR_MODE_16BIT 2
/* Being 3, this value has the bits of both ZANT_SENSOR_MODE_8BIT (1) and ZANT_SENSOR_MODE_16BIT
   (2) set, so a mask test would report 8 bit for it. Compare whole values. */
#define ZANT_SENSOR_MODE_16BIT_MULTISAMPLE 3

/* anisotropy type */
#define ZANT_ANISO_TYPE_DISABLE 0
#define ZANT_ANISO_TYPE_PERFORMANCE 1
#define ZANT_ANISO_TYPE_QUALITY 2

/* texture preference */
#define ZANT_TEX_PREF_HIGH_PERFORMANCE 0
#define ZANT_TEX_PREF_PERFORMANCE 1
#define ZANT_TEX_PREF_QUALITY 2
/* The values rise from performance to quality, so two preferences can be compared by size. Zero is
   the fastest setting, not an "unset" or "off" value. */
#define ZANT_TEX_PREF_HIGH_QUALITY 3

/* sync signal */
#define ZANT_SYNC_ON_GREEN 0
#define ZANT_SYNC_COMPOSITE 1
#define ZANT_SYNC_SEPARATE 2

/* LM80 hardware monitor */
#define ZANT_LM80_MASTER 0
/* The numbering is the reverse of the genlock modes: here the master is 0 and the slave 1, there
   ZANT_GENLOCK_SLAVE is 0 and ZANT_GENLOCK_MASTER 1. The two sets cannot stand in for each other. */
#define ZANT_LM80_SLAVE 1

/* ---------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------- */

/* One video timing. vRefresh is computed by the library from pixelClock,
 * hTotal and vTotal and never sent to the driver. A list that a caller
 * passes ends with a record whose hTotal is 0; a list that the library
 * returns ends with an all-zero record. */
typedef struct ZantVideoTiming {
    /* This field doubles as the end mark of a list passed in, so a timing with hTotal 0 cuts the
       list short and the records behind it are not reached. It is also a divisor in the refresh
       rate, which a usable timing therefore needs to be non-zero. */
    uint32_t hTotal;
    uint32_t hDisplay;
    uint32_t hSyncStart;
    uint32_t hSyncWidth;
    uint32_t hPolarity;
    /* Counts whole lines including the blanked ones, so hTotal * vTotal is the number of pixel
       clocks in one frame. Like hTotal it divides the pixel clock when the refresh rate is worked
       out. */
    uint32_t vTotal;
    uint32_t vDisplay;
    uint32_t vSyncStart;
    uint32_t vSyncWidth;
    uint32_t vPolarity;
    /* Because the unit is kHz, the refresh rate needs a factor of 1000. With pixelClock 108000,
       hTotal 1688 and vTotal 1066, it is 108000 * 1000 / (1688 * 1066), or about 60 Hz. */
    uint32_t pixelClock; /* kHz */
    /* Changing this field alone does not change the timing; a different refresh rate has to come
       from pixelClock or the totals. All twelve fields are 32 bits wide, so the record is 48 bytes
       with no padding, and their order is part of the ABI. */
    uint32_t vRefresh;   /* Hz */
} ZantVideoTiming;

/* One desktop display mode; a list ends with an all-zero record. */
typedef struct ZantSystemVideoMode {
    uint32_t width;
    uint32_t height;
    /* A list ends where all three fields are zero, so a reader should step through the records
       until that one; no count is returned with the list. */
    uint32_t refresh;
} ZantSystemVideoMode;

/* Temperatures (degrees Celsius) and fan speeds (revolutions per minute). */
typedef struct ZantFanTempValues {
    double FPGATemp;
    double LM80Temp;
    /* The two 32-bit speeds sit side by side so that the doubles after them start at offset 24, a
       multiple of 8, and the record has no padding in its 72 bytes. Adding or removing a single
       int32_t here would move the later fields, by different amounts on platforms that align
       doubles differently. */
    int32_t r0FanSpeed;
    int32_t r1FanSpeed;
    double r0PkgTemp;
    double r1PkgTemp;
    double r0BrdTemp;
    double r1BrdTemp;
    double r0MemTemp;
    double r1MemTemp;
} ZantFanTempValues;

/* ---------------------------------------------------------------------
 * Context and adapter discovery
 * ------------------------------------------------------------------- */

ZANT_API ZantContext ZANT_CALL zantInit(void);
/* The name is ignored: the result is exactly what zantInit returns. */
ZANT_API ZantContext ZANT_CALL zantInitDisplay(const char* displayName);
/* The list handed out by zantGetCustomVideoModes belongs to the context, so copy what is still
   needed before this call. A list from zantGetSystemVideoModeList belongs to the caller and still
   has to be freed separately. There is no result code to check. */
ZANT_API void ZANT_CALL zantTakedown(ZantContext context);
/* Since *deviceId is written only on success, check the result before comparing it with the
   ZANT_DEVID_ values; after a failure the variable still holds what the caller put there. */
ZANT_API int32_t ZANT_CALL zantGetDeviceId(ZantContext context, uint32_t* deviceId);
ZANT_API int32_t ZANT_CALL zantGetNumChips(ZantContext context, uint32_t* numChips);
/* On ZANT_DEVICE_NOT_FOUND because "DriverVersion" is not four numbers, the
 * numbers read before the failed conversion are already stored. */
ZANT_API int32_t ZANT_CALL zantGetDriverVersion(ZantContext context, uint32_t* major,
                                                uint32_t* minor, uint32_t* build);

/* ---------------------------------------------------------------------
 * Synchronisation and genlock
 * ------------------------------------------------------------------- */

ZANT_API int32_t ZANT_CALL zantSetGenlockMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetGenlockMode(ZantContext context, uint32_t* mode);
ZANT_API int32_t ZANT_CALL zantSetGenlockMethod(ZantContext context, uint32_t method);
ZANT_API int32_t ZANT_CALL zantGetGenlockMethod(ZantContext context, uint32_t* method);
ZANT_API int32_t ZANT_CALL zantSetChanlockMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetChanlockMode(ZantContext context, uint32_t* mode);
ZANT_API int32_t ZANT_CALL zantSetChanlockTestMode(ZantContext context, uint32_t testMode);
/* The pair is not symmetrical: the setter takes a test mode, while this reads a test value. Do not
   expect the number passed to zantSetChanlockTestMode to come back from here. */
ZANT_API int32_t ZANT_CALL zantGetChanlockTestValue(ZantContext context, uint32_t* testValue);
/* An interval above ZANT_MAX_SWAP_INTERVAL is not turned away by the library, so a caller that
   wants the limit kept has to compare with 15 before calling. */
ZANT_API int32_t ZANT_CALL zantSetSwapInterval(ZantContext context, uint32_t interval);
ZANT_API int32_t ZANT_CALL zantGetSwapInterval(ZantContext context, uint32_t* interval);
ZANT_API int32_t ZANT_CALL zantSetSwapTimeout(ZantContext context, uint32_t timeout);
ZANT_API int32_t ZANT_CALL zantGetSwapTimeout(ZantContext context, uint32_t* timeout);
ZANT_API int32_t ZANT_CALL zantSetVideoDelay(ZantContext context, uint32_t output, uint32_t delay);
ZANT_API int32_t ZANT_CALL zantGetVideoDelay(ZantContext context, uint32_t output, uint32_t* delay);
/* Returns 4 when the driver's status is not zero; the status is stored. */
ZANT_API int32_t ZANT_CALL zantVerticalSyncAlign(ZantContext context, int32_t* status);
ZANT_API int32_t ZANT_CALL zantSetSyncMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetSyncMode(ZantContext context, uint32_t* mode);
/* The DCM and FIFO functions from here to the end of the group have no reading counterpart. A
   caller that wants to return to an earlier value has to remember it, and the values are signed,
   unlike most settings in this interface. */
ZANT_API int32_t ZANT_CALL zantResetMasterDCMs(ZantContext context);
ZANT_API int32_t ZANT_CALL zantSetMasterDCMsInput(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantSetMasterDCMsAnalog(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantSetMasterDCMsDualLink(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantSetMasterDCMsHighSingleLink(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantResetSlaveDCMs(ZantContext context);
/* The slave set does not mirror the master set. Both have a reset, an input and an analog
   function, but the master adds dual link and high single link where the slave has digital and
   tertiary, so code cannot treat the two alike by swapping a name. */
ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsInput(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsAnalog(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsDigital(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantSetSlaveDCMsTertiary(ZantContext context, int32_t value);
ZANT_API int32_t ZANT_CALL zantResetMasterFifo(ZantContext context);
ZANT_API int32_t ZANT_CALL zantResetSlaveFifo(ZantContext context);

/* ---------------------------------------------------------------------
 * Multi-chip composition
 * ------------------------------------------------------------------- */

ZANT_API int32_t ZANT_CALL zantSetSpatialTilingMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetSpatialTilingMode(ZantContext context, uint32_t* mode);
/* The four values travel together, so changing one means reading all of them with
   zantGetSpatialTile, replacing the one and passing the full set back. Nothing in the interface
   joins the two calls into one step. */
ZANT_API int32_t ZANT_CALL zantSetSpatialTile(ZantContext context, uint32_t tile0, uint32_t tile1,
                                              uint32_t tile2, uint32_t tile3);
ZANT_API int32_t ZANT_CALL zantGetSpatialTile(ZantContext context, uint32_t* tile0, uint32_t* tile1,
                                              uint32_t* tile2, uint32_t* tile3);
ZANT_API int32_t ZANT_CALL zantSetIntraSpatialTileMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetIntraSpatialTileMode(ZantContext context, uint32_t* mode);
/* Takes five values, one more than zantSetSpatialTile, so an array or loop sized for the four
   spatial tiles is too short here. */
ZANT_API int32_t ZANT_CALL zantSetIntraSpatialTile(ZantContext context, uint32_t tile0,
                                                   uint32_t tile1, uint32_t tile2, uint32_t tile3,
                                                   uint32_t tile4);
ZANT_API int32_t ZANT_CALL zantGetIntraSpatialTile(ZantContext context, uint32_t* tile0,
                                                   uint32_t* tile1, uint32_t* tile2,
                                                   uint32_t* tile3, uint32_t* tile4);
ZANT_API int32_t ZANT_CALL zantSetSupertilingMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetSupertilingMode(ZantContext context, uint32_t* mode);
/* Sets all six values of one chip in one call; several chips need a call each. The six arguments
   share one type, so the compiler does not notice two of them swapped. */
ZANT_API int32_t ZANT_CALL zantSetSupertileState(ZantContext context, uint32_t chip,
                                                 uint32_t enable, uint32_t size, uint32_t topology,
                                                 uint32_t x, uint32_t y, uint32_t group);
/* The answers come in the same order as the setter's arguments, which lets a caller save a chip's
   state and later hand it back unchanged. */
ZANT_API int32_t ZANT_CALL zantGetSupertileState(ZantContext context, uint32_t chip,
                                                 uint32_t* enable, uint32_t* size,
                                                 uint32_t* topology, uint32_t* x, uint32_t* y,
                                                 uint32_t* group);
/* Takes the ZANT_MULTI_MSAA_ values, where switching off is 4, so this setting must not be driven
   with ZANT_DISABLE and ZANT_ENABLE. */
ZANT_API int32_t ZANT_CALL zantSetMultiMSAAMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetMultiMSAAMode(ZantContext context, uint32_t* mode);
ZANT_API int32_t ZANT_CALL zantSetExtTIEnable(ZantContext context, uint32_t enable);
ZANT_API int32_t ZANT_CALL zantGetExtTIEnable(ZantContext context, uint32_t* enable);
ZANT_API int32_t ZANT_CALL zantSetExtTIAttributes(ZantContext context, uint32_t attribute0,
                                                  uint32_t attribute1);
ZANT_API int32_t ZANT_CALL zantGetExtTIAttributes(ZantContext context, uint32_t* attribute0,
                                                  uint32_t* attribute1);
ZANT_API int32_t ZANT_CALL zantSetVideoOverlapEnable(ZantContext context, uint32_t enable);
ZANT_API int32_t ZANT_CALL zantGetVideoOverlapEnable(ZantContext context, uint32_t* enable);
ZANT_API int32_t ZANT_CALL zantSetVideoOverlapPixels(ZantContext context, uint32_t pixels);
ZANT_API int32_t ZANT_CALL zantGetVideoOverlapPixels(ZantContext context, uint32_t* pixels);

/* ---------------------------------------------------------------------
 * Rendering options
 * ------------------------------------------------------------------- */

ZANT_API int32_t ZANT_CALL zantSetMaxAnisotropy(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetMaxAnisotropy(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetExtMSAASamples(ZantContext context, uint32_t samples);
ZANT_API int32_t ZANT_CALL zantGetExtMSAASamples(ZantContext context, uint32_t* samples);
ZANT_API int32_t ZANT_CALL zantSetIntMSAASamples(ZantContext context, uint32_t samples);
ZANT_API int32_t ZANT_CALL zantGetIntMSAASamples(ZantContext context, uint32_t* samples);
/* The coordinates are passed as C floats. A caller that binds to the library at run time has to
   declare them so: on 32-bit Windows a double takes 8 bytes on the stack instead of 4, and with
   __stdcall the callee removes the arguments, so a wrong size upsets the stack. */
ZANT_API int32_t ZANT_CALL zantSetExtMSAASamplePos(ZantContext context, uint32_t chip, float x,
                                                   float y);
ZANT_API int32_t ZANT_CALL zantGetExtMSAASamplePos(ZantContext context, uint32_t chip, float* x,
                                                   float* y);
ZANT_API int32_t ZANT_CALL zantSetExtTransparencyOffset(ZantContext context, uint32_t chip,
                                                        float offset);
ZANT_API int32_t ZANT_CALL zantGetExtTransparencyOffset(ZantContext context, uint32_t chip,
                                                        float* offset);
/* positions: 6 unsigned 32-bit values */
ZANT_API int32_t ZANT_CALL zantSetIntMSAASamplePositions(ZantContext context, uint32_t chip,
                                                         const uint32_t* positions);
/* The caller supplies room for 6 values, 24 bytes. The pointer carries no length, so a shorter
   array cannot be detected by the callee. */
ZANT_API int32_t ZANT_CALL zantGetIntMSAASamplePositions(ZantContext context, uint32_t chip,
                                                         uint32_t* positions);
ZANT_API int32_t ZANT_CALL zantSetMatricesSameAsChip(ZantContext context, uint32_t chip,
                                                     uint32_t sameAsChip);
ZANT_API int32_t ZANT_CALL zantGetMatricesSameAsChip(ZantContext context, uint32_t chip,
                                                     uint32_t* sameAsChip);
/* matrices: 16 floats */
ZANT_API int32_t ZANT_CALL zantSetPreMatrix(ZantContext context, uint32_t chip,
                                            const float* matrix);
/* The caller supplies room for 16 floats, 64 bytes, and as with the sample positions no length is
   passed that could reveal a shorter buffer. */
ZANT_API int32_t ZANT_CALL zantGetPreMatrix(ZantContext context, uint32_t chip, float* matrix);
ZANT_API int32_t ZANT_CALL zantSetPostMatrix(ZantContext context, uint32_t chip,
                                             const float* matrix);
ZANT_API int32_t ZANT_CALL zantGetPostMatrix(ZantContext context, uint32_t chip, float* matrix);
ZANT_API int32_t ZANT_CALL zantSetAlphaToCoverage(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetAlphaToCoverage(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetStereoApplyToOrthographic(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetStereoApplyToOrthographic(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetStereoAbsolute(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetStereoAbsolute(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetStereoFocalDistance(ZantContext context, float distance);
ZANT_API int32_t ZANT_CALL zantGetStereoFocalDistance(ZantContext context, float* distance);
ZANT_API int32_t ZANT_CALL zantSetOpenGLStereoMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetOpenGLStereoMode(ZantContext context, uint32_t* mode);
ZANT_API int32_t ZANT_CALL zantSetSensorMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetSensorMode(ZantContext context, uint32_t* mode);
ZANT_API int32_t ZANT_CALL zantSetSensorApplyToPixelShaders(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetSensorApplyToPixelShaders(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetAnisotropyType(ZantContext context, uint32_t type);
ZANT_API int32_t ZANT_CALL zantGetAnisotropyType(ZantContext context, uint32_t* type);
ZANT_API int32_t ZANT_CALL zantSetPointSizeMinClamp(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetPointSizeMinClamp(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetAggressiveDLOptimization(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetAggressiveDLOptimization(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetExtendColorPrecision(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetExtendColorPrecision(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetExtendScreenDoor(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetExtendScreenDoor(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetImmediateTexSubImageLoad(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetImmediateTexSubImageLoad(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetTextureClampCompatibility(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetTextureClampCompatibility(ZantContext context, uint32_t* value);
ZANT_API int32_t ZANT_CALL zantSetTexturePreference(ZantContext context, uint32_t preference);
ZANT_API int32_t ZANT_CALL zantGetTexturePreference(ZantContext context, uint32_t* preference);
/* The bias is an unsigned integer. A fraction passed from C loses its part after the point, so 0.5
   arrives as 0, and converting a negative floating-point number to this type is undefined. */
ZANT_API int32_t ZANT_CALL zantSetTextureLODBias(ZantContext context, uint32_t bias);
ZANT_API int32_t ZANT_CALL zantGetTextureLODBias(ZantContext context, uint32_t* bias);
ZANT_API int32_t ZANT_CALL zantSetPerPixelFog(ZantContext context, uint32_t value);
ZANT_API int32_t ZANT_CALL zantGetPerPixelFog(ZantContext context, uint32_t* value);

/* ---------------------------------------------------------------------
 * Gamma
 * ------------------------------------------------------------------- */

ZANT_API int32_t ZANT_CALL zantSetGammaValues(ZantContext context, uint32_t output, float red,
                                              float green, float blue);
ZANT_API int32_t ZANT_CALL zantGetGammaValues(ZantContext context, uint32_t output, float* red,
                                              float* green, float* blue);
/* The digital and analog switches are separate from each other and from the gamma values, and each
   applies to the output named in the call. */
ZANT_API int32_t ZANT_CALL zantSetDigitalGammaEnable(ZantContext context, uint32_t output,
                                                     uint32_t enable);
ZANT_API int32_t ZANT_CALL zantGetDigitalGammaEnable(ZantContext context, uint32_t output,
                                                     uint32_t* enable);
ZANT_API int32_t ZANT_CALL zantSetAnalogGammaEnable(ZantContext context, uint32_t output,
                                                    uint32_t enable);
ZANT_API int32_t ZANT_CALL zantGetAnalogGammaEnable(ZantContext context, uint32_t output,
                                                    uint32_t* enable);

/* ---------------------------------------------------------------------
 * Video timing and display modes
 * ------------------------------------------------------------------- */

ZANT_API int32_t ZANT_CALL zantGetCurrentVideoTiming(ZantContext context, ZantVideoTiming* timing);
/* modes: ended by a record whose hTotal is 0 */
ZANT_API int32_t ZANT_CALL zantSetCustomVideoModes(ZantContext context,
                                                   const ZantVideoTiming* modes);
/* *modes receives a list owned by the context, ended by an all-zero record */
ZANT_API int32_t ZANT_CALL zantGetCustomVideoModes(ZantContext context, ZantVideoTiming** modes);
/* *modes receives a new list owned by the caller, ended by an all-zero record;
 * it is allocated with malloc() and the caller releases it with free() */
ZANT_API int32_t ZANT_CALL zantGetSystemVideoModeList(ZantContext context, uint32_t output,
                                                      ZantSystemVideoMode** modes);
/* Takes the same three values as a ZantSystemVideoMode record, so an entry chosen from
   zantGetSystemVideoModeList can be passed on field by field, before or after copying it out of
   the list. */
ZANT_API int32_t ZANT_CALL zantSetSystemCurrentVideoMode(ZantContext context, uint32_t output,
                                                         uint32_t width, uint32_t height,
                                                         uint32_t refresh);
ZANT_API int32_t ZANT_CALL zantGetSystemCurrentVideoMode(ZantContext context, uint32_t output,
                                                         uint32_t* width, uint32_t* height,
                                                         uint32_t* refresh);
ZANT_API int32_t ZANT_CALL zantSetEnhancedVideoMode(ZantContext context, uint32_t mode);
ZANT_API int32_t ZANT_CALL zantGetEnhancedVideoMode(ZantContext context, uint32_t* mode);
/* Neither this nor zantSetModeDynamic has a function that reads its values back, so the caller has
   to keep them if they are needed again. */
ZANT_API int32_t ZANT_CALL zantPreSetModeDynamic(ZantContext context, uint32_t value0,
                                                 uint32_t value1, uint32_t value2, uint32_t value3);
ZANT_API int32_t ZANT_CALL zantSetModeDynamic(ZantContext context, uint32_t value);

/* ---------------------------------------------------------------------
 * Monitoring and diagnostics
 * ------------------------------------------------------------------- */

ZANT_API int32_t ZANT_CALL zantGetFanTempValues(ZantContext context, uint32_t sensorSet,
                                                ZantFanTempValues* values);
/* The lm80 argument picks the monitor by the ZANT_LM80_ values, so 0 addresses the master. It
   comes before the register number, and as all three arguments have the same type a swapped pair
   compiles without complaint. */
ZANT_API int32_t ZANT_CALL zantSetLM80RegValue(ZantContext context, uint32_t lm80, uint32_t reg,
                                               uint32_t value);
/* When the escape fails, *value holds whatever the driver left in it. */
ZANT_API int32_t ZANT_CALL zantGetLM80RegValue(ZantContext context, uint32_t lm80, uint32_t reg,
                                               uint32_t* value);
/* Takes nothing but the context: the caller can neither choose where the dump goes nor learn it
   from this call, which reports just a result code. */
ZANT_API int32_t ZANT_CALL zantDumpEventFile(ZantContext context);

#ifdef __cplusplus
}
#endif

#endif /* KT_ZANT_H */
