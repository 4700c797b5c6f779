/*
 * FakePelox.h - the tests' scriptable stand-in for the card library. It records every call with
 * the time it came, returns what the test sets, and can misbehave on request. Tests reach these
 * functions through FakeControl, from the same libpelox.so the program loaded.
 */
#ifndef FAKE_PELOX_H
#define FAKE_PELOX_H

#include "pelox.h"

#ifdef __cplusplus
extern "C" {
#endif

enum FakeEntry {
    FAKE_GET_API_VERSION,
    FAKE_GET_PHYSICAL_DEVICES,
    FAKE_OPEN_DEVICE,
    FAKE_STOP_FRAME,
    FAKE_CLOSE_DEVICE,
    FAKE_WAIT_FOR_BUFFER,
    FAKE_SEND_FRAME
};

typedef struct
{
    int64_t ns; /* the library's clock at the call */
    int32_t entry; /* FakeEntry */
    int32_t handle; /* handle argument, or the card number for FAKE_OPEN_DEVICE */
    int32_t count; /* points (FAKE_SEND_FRAME) */
    int32_t rate; /* scan rate (FAKE_SEND_FRAME) */
    int32_t result;
    int32_t handleWasOpen; /* 1 when the handle argument was open at the call */
} FakeCall;

/* How Pelox_OpenDevice answers. */
enum { FAKE_OPEN_NORMAL, FAKE_OPEN_ZERO, FAKE_OPEN_REPEATED };

void Fake_Reset(void);
/* A manual clock stands still until advanced; a scripted delay then advances it instead of
   sleeping. Fake_Reset returns to the monotonic clock. */
void Fake_UseManualClock(int32_t on);
void Fake_AdvanceClock(int64_t ns);
void Fake_SetVersion(int16_t version);
void Fake_SetDeviceCount(int32_t count);
/* Pelox_WaitForBuffer reports room on the nth poll after each send (1: at once; 0: never). */
void Fake_SetReadyOnPoll(int32_t n);
/* Every call sleeps this long before it answers. */
void Fake_SetCallDelayMs(int32_t ms);
/* Every call returns an error (-1; 0 for the open, the version and the count give -1). */
void Fake_SetFailEverything(int32_t on);
void Fake_SetOpenMode(int32_t mode);
/* The next `calls` calls of the entry point (FakeEntry; -1: none) answer, then hang for ms
   before they return, in real time even on the manual clock; calls = -1: every call. */
void Fake_SetHang(int32_t entry, int32_t ms, int32_t calls);
/* Every call of the entry point (FakeEntry; -1: none) returns this result instead. */
void Fake_SetResult(int32_t entry, int32_t result);

/* The next call of the entry point (FakeEntry) runs run(argument) inside it, before it returns,
   as a library that runs the thread's messages runs a handler of the window there. */
void Fake_RunInsideNextCall(int32_t entry, void (*run)(void *), void *argument);
/* How many calls came while another one of the same thread was under way. */
int32_t Fake_NestedCalls(void);

int32_t Fake_CallCount(void);
int32_t Fake_GetCall(int32_t index, FakeCall *call);
/* Copies up to max points of the last frame sent; returns its count. */
int32_t Fake_LastFrame(FramePoint *points, int32_t max);

#ifdef __cplusplus
}
#endif

#endif
