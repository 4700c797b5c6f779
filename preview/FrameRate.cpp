#include "FrameRate.h"

#include <algorithm>

void FrameRate::add(int64_t atNs, int64_t frames)
{
    if (!arrivals.empty() && arrivals.back().frames == frames)
        return;
    arrivals.push_back({atNs, frames});
    while (arrivals.size() > 2 && arrivals[1].ns <= atNs - WindowNs)
        arrivals.pop_front();
}

double FrameRate::perSecond(int64_t nowNs) const
{
    if (arrivals.size() < 2 || nowNs - arrivals.back().ns > ForgetNs)
        return 0;
    const Arrival &first = arrivals.front(), &last = arrivals.back();
    const double frames = double(last.frames - first.frames);
    const double span = double(last.ns - first.ns);
    if (frames <= 0 || span <= 0)
        return 0;
    const double end = std::max(double(last.ns), double(nowNs) - span / frames);
    return frames * 1e9 / (end - double(first.ns));
}
