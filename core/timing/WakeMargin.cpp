#include "WakeMargin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void WakeMargin::woke(double nowMs, double lateMs)
{
    wakes[size_t(next)] = {nowMs, std::max(0.0, lateMs)};
    next = (next + 1) % Samples;
    count = std::min(count + 1, Samples);
}

// Newest first: the wakes of the window, and older ones while fewer than EnoughSamples count.
double WakeMargin::ms(double nowMs) const
{
    if (count < EnoughSamples) {
        double latest = InitialMs;
        for (int i = 0; i < count; ++i)
            latest = std::max(latest, wakes[size_t(i)].lateMs);
        return latest;
    }
    std::array<double, Samples> late {};
    size_t recent = 0;
    for (int back = 1; back <= count; ++back) {
        const Wake &w = wakes[size_t((next - back + Samples) % Samples)];
        if (w.atMs < nowMs - WindowMs && recent >= size_t(EnoughSamples))
            break;
        late[recent++] = w.lateMs;
    }
    // The smallest lateness that at least Percentile % of the recent wakes did not exceed.
    const auto rank = std::ptrdiff_t(std::ceil(Percentile / 100 * double(recent))) - 1;
    std::nth_element(late.begin(), late.begin() + rank, late.begin() + std::ptrdiff_t(recent));
    return late[size_t(rank)];
}
