/*
 * sim: the simulated card library (plain C++), which implements pelox.h as a real card behaves.
 *
 * PeloxSim.h - what the simulated card library offers beyond the card interface: its counters
 * and its clock, for tests and measurements, and who holds a card it could not open. The program
 * calls only PeloxSim_GetCardHolder, where the library has it.
 *
 * Card numbers here are the numbers the program opens (1 and up), not handles.
 */
#ifndef PELOX_SIM_H
#define PELOX_SIM_H

#include "pelox.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PELOX_SIM_MAX_RATE = 100000 };

/* What a card is doing. */
enum {
    PELOX_SIM_CLOSED = 0,
    PELOX_SIM_IDLE = 1, /* open, nothing sent yet */
    PELOX_SIM_DRAWING = 2, /* drawing a frame, new or redrawn */
    PELOX_SIM_STOPPED = 3 /* stopped: beam blanked, both slots empty */
};

typedef struct
{
    int32_t state; /* PELOX_SIM_CLOSED ... PELOX_SIM_STOPPED */
    int32_t handle; /* 0 while closed */
    int64_t framesAccepted; /* frames taken by Pelox_SendFrame */
    int64_t rejectedBusy; /* frames refused because the waiting slot was taken */
    int64_t rejectedInvalid; /* frames refused for a bad pointer, count, rate or reserved value */
    int64_t callsBadHandle; /* calls of any entry point with this card's closed handle */
    int64_t pointsDrawn; /* points the beam has passed, redraws included */
    int64_t freshNs; /* drawing time spent on frames' first passes */
    int64_t redrawNs; /* drawing time spent redrawing a frame because no new one came */
    int64_t lastSendNs; /* clock reading of the last accepted frame, -1 before any */
    int64_t lastStopNs; /* clock reading of the last stop or close, -1 before any */
    int32_t lastCount; /* points of the last accepted frame */
    int32_t lastRate; /* scan rate of the last accepted frame */
    int32_t waitingSlotFull; /* 1 while a frame waits behind the one drawing */
    int32_t opens; /* times this card was opened */
} PeloxSimCardStats;

/* Fills *stats for card 1.. as of now; returns 0, or -1 for a card number the library has not. */
PELOX_EXPORT int32_t PeloxSim_GetCardStats(int32_t card, PeloxSimCardStats *stats);

/* Copies up to max points of the card's last accepted frame; returns their count. */
PELOX_EXPORT int32_t PeloxSim_GetLastFrame(int32_t card, FramePoint *points, int32_t max);

/* Hand-over latencies: for each frame that filled a free waiting slot, the nanoseconds from the
   moment the slot became free to the send. Copies and forgets up to max of them; returns the count.
 */
PELOX_EXPORT int32_t PeloxSim_TakeHandoverLatencies(int32_t card, int64_t *latenciesNs,
                                                    int32_t max);

/* The library's clock, in nanoseconds. A manual clock stands still until it is advanced. */
PELOX_EXPORT int64_t PeloxSim_Now(void);
PELOX_EXPORT void PeloxSim_UseManualClock(int32_t on);
PELOX_EXPORT void PeloxSim_AdvanceClock(int64_t ns);

/* The process that held the card when the last Pelox_OpenDevice of it was refused for that;
   0 when the last open was not (it succeeded, or failed for another reason), or before any. */
PELOX_EXPORT int32_t PeloxSim_GetCardHolder(int32_t card);

/* Forgets every card and counter and reads the environment again; handles stay unique. */
PELOX_EXPORT void PeloxSim_Reset(void);

#ifdef __cplusplus
}
#endif

#endif /* PELOX_SIM_H */
