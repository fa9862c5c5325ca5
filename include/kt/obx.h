/*
 * obx.h - public interface of the video-processor device functions.
 *
 * The device runs in one of three modes (OBX_MODE_DISABLE, OBX_MODE_GIGAPIXEL,
 * OBX_MODE_STEREO). obxSetMode puts it into a mode: for the two working modes
 * it loads the mode's configuration file named in the registry, programs the
 * device's clock for the board's current pixel clock and, for stereo, its
 * video timing and shutter phase. Every function finds and maps the device
 * itself and releases it before it returns; no handle outlives a call, and
 * nothing guards the device against two callers programming it at once.
 *
 * Every function returns one of the OBX_ERROR_ codes; out-parameters are
 * written only on success.
 */
#ifndef KT_OBX_H
#define KT_OBX_H

#if defined(_WIN32)
/* libobx.dll's exports are named by its .def file, undecorated. */
#define OBX_CALL __stdcall
#define OBX_API
#else
#define OBX_CALL
#if defined(OBX_BUILDING_LIBRARY)
#define OBX_API __attribute__((visibility("default")))
#else
#define OBX_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* device modes */
#define OBX_MODE_DISABLE 0
#define OBX_MODE_GIGAPIXEL 1
#define OBX_MODE_STEREO 2

/* result codes */
#define OBX_ERROR_NO_ERROR 0
#define OBX_ERROR_INVALID_PARAMETER 1
#define OBX_ERROR_PROGRAMMING_DEVICE 2
#define OBX_ERROR_DEVICE_NOT_PRESENT 3

/* *present receives 1 when the device is on the PCI bus, else 0; the result
 * is always OBX_ERROR_NO_ERROR. */
OBX_API int OBX_CALL obxIsObxPresent(int* present);

/* Puts the device into mode (0, 1 or 2) for the board's current timing. */
OBX_API int OBX_CALL obxSetMode(int mode);

/* The shutter phase: the video line at which the stereo shutters switch. */
OBX_API int OBX_CALL obxSetShutterPhase(int phase);
OBX_API int OBX_CALL obxGetShutterPhase(int* phase);

#ifdef __cplusplus
}
#endif

#endif /* KT_OBX_H */
