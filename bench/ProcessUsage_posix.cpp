/*
 * Asks getrusage afresh on each call and keeps no state.
 */
#include "ProcessUsage.h"

#include <sys/resource.h>

double ProcessCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakResidentKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Linux counts ru_maxrss in kilobytes already.
    return u.ru_maxrss;
}
