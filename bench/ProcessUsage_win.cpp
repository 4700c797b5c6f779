#include "ProcessUsage.h"

#include <windows.h>

#include <psapi.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double seconds(FILETIME t) // counted in 100 ns
{
    // High 1, low 0 makes 2^32 units, about 429.5 s.
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

// Under Wine, where GetProcessTimes counts in the scheduler's ticks of 10 ms: the time on the CPU
// of each of this process's threads in nanoseconds, from the Linux scheduler's own count (the
// first field of schedstat in each folder of /proc/PID/task, which PELOX_BENCH_OWN_TASKS names
// as a Windows path; bench/run-wine.sh sets it). A thread that ended meanwhile no longer counts.
// Negative when not asked for or not readable.
double schedulerCpuSeconds()
{
    const char *tasks = std::getenv("PELOX_BENCH_OWN_TASKS");
    if (!tasks || !*tasks)
        return -1;
    const std::string folder = std::string(tasks) + "\\";
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    long long sumNs = 0;
    int threads = 0;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9')
            continue;
        std::ifstream schedstat(folder + entry.cFileName + "\\schedstat");
        long long ns = 0;
        if (schedstat >> ns) {
            sumNs += ns;
            ++threads;
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return threads > 0 ? double(sumNs) / 1e9 : -1;
}

} // namespace

double ProcessCpuSeconds()
{
    if (const double seconds = schedulerCpuSeconds(); seconds >= 0)
        return seconds;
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
