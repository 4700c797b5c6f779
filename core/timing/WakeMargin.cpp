#include "WakeMargin.h"

#include <algorithm>

void WakeMargin::woke(double nowMs, double lateMs)
{
    wakes[size_t(next)] = {nowMs, std::max(0.0, lateMs)};
    next = (next + 1) % Samples;
    count = std::min(count + 1, Samples);
}

double WakeMargin::ms(double nowMs, double periodMs) const
{
    double latest = 0;
    int recent = 0;
    for (int i = 0; i < count; ++i) {
        const Wake &w = wakes[size_t(i)];
        if (w.atMs < nowMs - WindowMs)
            continue;
        latest = std::max(latest, w.lateMs);
        ++recent;
    }
    const double measured = recent < EnoughSamples ? std::max(latest, InitialMs) : latest;
    return std::max(measured, PeriodShare * periodMs);
}
