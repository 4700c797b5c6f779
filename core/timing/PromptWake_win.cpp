#include "PromptWake.h"

#include <windows.h>

#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Windows 10 1803 and later: the program's sleeps wake on a high-resolution timer then, which
// keeps its time whatever the tick.
bool hasHighResolutionTimers()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (!timer)
        return false;
    CloseHandle(timer);
    return true;
}

} // namespace

// Where a high-resolution timer keeps the sleeps' time, the tick is left as it is.
bool PromptWake::hold()
{
    if (!holding)
        holding = hasHighResolutionTimers() || timeBeginPeriod(1) == TIMERR_NOERROR;
    return holding;
}

void PromptWake::release()
{
    if (holding && !hasHighResolutionTimers())
        timeEndPeriod(1);
    holding = false;
}
