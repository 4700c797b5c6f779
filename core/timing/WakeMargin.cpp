/*
 * Keeps recent wakes in a ring that woke fills, and from those still inside the time window ms
 * works out how early to wake.
 */
#include "WakeMargin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void WakeMargin::woke(double nowMs, double lateMs)
{
    // A wake before its moment counts as on time, not as negative lateness.
    wakes[size_t(next)] = {nowMs, std::max(0.0, lateMs)};
    next = (next + 1) % Samples;
    count = std::min(count + 1, Samples);
}

double WakeMargin::ms(double nowMs, double periodMs) const
{
    std::array<double, Samples> late {};
    size_t recent = 0;
    for (int i = 0; i < count; ++i) {
        const Wake &w = wakes[size_t(i)];
        if (w.atMs >= nowMs - WindowMs)
            late[recent++] = w.lateMs;
    }
    const auto end = late.begin() + std::ptrdiff_t(recent);
    double measured = InitialMs;
    if (recent >= size_t(EnoughSamples)) {
        // The smallest lateness that at least Percentile % of the recent wakes did not exceed.
        const auto rank = std::ptrdiff_t(std::ceil(Percentile / 100 * double(recent))) - 1;
        // With 200 recent wakes rank is 197, leaving out the two latest; with 50 it is 49, the
        // latest itself.
        std::nth_element(late.begin(), late.begin() + rank, end);
        measured = late[size_t(rank)];
    } else if (recent > 0) {
        measured = std::max(InitialMs, *std::max_element(late.begin(), end));
    }
    return std::max(measured, PeriodShare * periodMs);
}
