/*
 * pelox.h - the C interface of the vector output card library.
 *
 * The program loads the library at run time (libpelox.so on Linux, Pelox.dll on Windows); the
 * simulated card library and the tests' stand-in libraries implement these same entry points.
 *
 * Call order: Pelox_GetApiVersion, Pelox_GetPhysicalDevices, Pelox_OpenDevice for each card
 * (numbered from 1); then any number of Pelox_WaitForBuffer / Pelox_SendFrame pairs and
 * Pelox_StopFrame calls; last, per card, Pelox_StopFrame and Pelox_CloseDevice.
 *
 * Results of Pelox_StopFrame, Pelox_CloseDevice, Pelox_WaitForBuffer and Pelox_SendFrame:
 * 0 or more is success, negative an error. Pelox_OpenDevice returns 0 when the card cannot be
 * opened. Pelox_GetPhysicalDevices returns a negative number on error. Every reserved argument is
 * 0.
 */
#ifndef PELOX_H
#define PELOX_H

#include <stdint.h>

#if !defined(PELOX_CALL) /* set from outside only by the tests' library built wrongly (cdecl) */
#if defined(_WIN32)
#define PELOX_CALL __stdcall
#else
#define PELOX_CALL
#endif
#endif

#if defined(_WIN32)
#define PELOX_EXPORT /* a Windows library names its exports in a .def file, undecorated */
#elif defined(PELOX_BUILDING_LIBRARY)
#define PELOX_EXPORT __attribute__((visibility("default")))
#else
#define PELOX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One point as the card takes it: 18 bytes, every word unsigned 16-bit little-endian, no padding.
 */
typedef struct
{
    uint16_t x, y; /* device coordinates 0..65535 */
    uint16_t r, g, b; /* 8-bit intensity in both bytes (value * 257) */
    uint16_t reserved[4]; /* written as 0 */
} FramePoint;

#ifdef __cplusplus
static_assert(sizeof(FramePoint) == 18, "FramePoint must be 18 bytes without padding");
#else
_Static_assert(sizeof(FramePoint) == 18, "FramePoint must be 18 bytes without padding");
#endif

/* The most points one frame may carry. */
#define PELOX_MAX_POINTS 20001

/* Results of the entry points that report success or failure: 0 or more is success. */
enum {
    PELOX_OK = 0,
    PELOX_ERR_HANDLE = -1, /* unknown or closed handle */
    PELOX_ERR_POINTER = -2, /* a null pointer */
    PELOX_ERR_COUNT = -3, /* point count outside 1..PELOX_MAX_POINTS */
    PELOX_ERR_RATE = -4, /* scan rate the card cannot draw */
    PELOX_ERR_BUSY = -5, /* the card's waiting slot is taken */
    PELOX_ERR_RESERVED = -6 /* a reserved argument that is not 0 */
};

/* The entry points themselves, only where a library is built or a test links one directly: the
   program reaches them through its run-time binding alone. */
#if defined(PELOX_BUILDING_LIBRARY) || defined(PELOX_LINK_DIRECTLY)
PELOX_EXPORT int16_t PELOX_CALL Pelox_GetApiVersion(void);
PELOX_EXPORT int32_t PELOX_CALL Pelox_GetPhysicalDevices(void);
PELOX_EXPORT int32_t PELOX_CALL Pelox_OpenDevice(int32_t cardNumber, int32_t reserved);
PELOX_EXPORT int32_t PELOX_CALL Pelox_StopFrame(int32_t handle);
PELOX_EXPORT int32_t PELOX_CALL Pelox_CloseDevice(int32_t handle);
PELOX_EXPORT int32_t PELOX_CALL Pelox_WaitForBuffer(int32_t handle, int32_t reserved,
                                                    int32_t *buffer2, int16_t *buffer);
PELOX_EXPORT int32_t PELOX_CALL Pelox_SendFrame(int32_t handle, const FramePoint *points,
                                                int32_t count, int32_t scanRate, int32_t reserved1,
                                                int32_t reserved2);
#endif

/* Pointer types of the entry points, for binding them at run time. */
typedef int16_t(PELOX_CALL *Pelox_GetApiVersion_Fn)(void);
typedef int32_t(PELOX_CALL *Pelox_GetPhysicalDevices_Fn)(void);
typedef int32_t(PELOX_CALL *Pelox_OpenDevice_Fn)(int32_t, int32_t);
typedef int32_t(PELOX_CALL *Pelox_StopFrame_Fn)(int32_t);
typedef int32_t(PELOX_CALL *Pelox_CloseDevice_Fn)(int32_t);
typedef int32_t(PELOX_CALL *Pelox_WaitForBuffer_Fn)(int32_t, int32_t, int32_t *, int16_t *);
typedef int32_t(PELOX_CALL *Pelox_SendFrame_Fn)(int32_t, const FramePoint *, int32_t, int32_t,
                                                int32_t, int32_t);

#ifdef __cplusplus
}
#endif

#endif /* PELOX_H */
