#include "WakeMargin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

void WakeMargin::woke(double nowMs, double lateMs)
{
    wakes[size_t(next)] = {nowMs, std::max(0.0, lateMs)};
    next = (next + 1) % Samples;
    count = std::min(count + 1, Samples);
    cachedUntilMs = -std::numeric_limits<double>::infinity();
}

// Newest first: the wakes of the window, and older ones while fewer than EnoughSamples count.
// The figure holds until a wake comes, or until the oldest wake it counts leaves the window where
// enough newer ones remain; the tick asks for it several times a frame.
double WakeMargin::ms(double nowMs) const
{
    if (cachedFromMs <= nowMs && nowMs < cachedUntilMs)
        return cachedMs;
    cachedFromMs = nowMs;
    cachedUntilMs = std::numeric_limits<double>::infinity();
    if (count < EnoughSamples) {
        cachedMs = InitialMs;
        for (int i = 0; i < count; ++i)
            cachedMs = std::max(cachedMs, wakes[size_t(i)].lateMs);
        return cachedMs;
    }
    std::array<double, Samples> late {};
    size_t recent = 0;
    double oldestMs = nowMs;
    for (int back = 1; back <= count; ++back) {
        const Wake &w = wakes[size_t((next - back + Samples) % Samples)];
        if (w.atMs < nowMs - WindowMs && recent >= size_t(EnoughSamples))
            break;
        late[recent++] = w.lateMs;
        oldestMs = w.atMs;
    }
    if (recent > size_t(EnoughSamples))
        cachedUntilMs = oldestMs + WindowMs;
    // The smallest lateness that at least Percentile % of the recent wakes did not exceed.
    const auto rank = std::ptrdiff_t(std::ceil(Percentile / 100 * double(recent))) - 1;
    std::nth_element(late.begin(), late.begin() + rank, late.begin() + std::ptrdiff_t(recent));
    cachedMs = late[size_t(rank)];
    return cachedMs;
}
