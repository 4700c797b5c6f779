/*
 * Asks Windows afresh on each call; a failed query gives 0.
 */
#include "ProcessUsage.h"

#include <windows.h>

#include <psapi.h>

#include <cstdint>

namespace {

double seconds(FILETIME t) // counted in 100 ns
{
    // High 1, low 0 makes 2^32 units, about 429.5 s.
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

} // namespace

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    return seconds(kernel) + seconds(user);
}

long PeakResidentKb()
{
    PROCESS_MEMORY_COUNTERS m {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m))
        return 0;
    // Divided before the cast, as long has 32 bits here.
    return long(m.PeakWorkingSetSize / 1024);
}
