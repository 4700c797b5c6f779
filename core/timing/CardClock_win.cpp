#include "CardClock.h"

#include <windows.h>

int64_t CardClockNs()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency); // fixed at boot; the call costs nanoseconds
    // Whole seconds and the rest apart: count * 10^9 alone overflows after some days' uptime.
    const int64_t perSecond = frequency.QuadPart;
    const int64_t seconds = count.QuadPart / perSecond;
    const int64_t rest = count.QuadPart % perSecond;
    return seconds * 1000000000 + rest * 1000000000 / perSecond;
}
