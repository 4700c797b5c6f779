#include "FrameRate.h"

#include <algorithm>

void FrameRate::add(int64_t atNs, int64_t frames, uint64_t frameKind)
{
    if (!arrivals.empty() && arrivals.back().frames == frames)
        return;
    if (frameKind != kind) {
        arrivals.clear(); // the frames before it were of another kind
        kind = frameKind;
    }
    arrivals.push_back({atNs, frames});
    while (arrivals.size() > 2 && arrivals[1].ns <= atNs - WindowNs)
        arrivals.pop_front();
}

double FrameRate::perSecond(int64_t nowNs) const
{
    if (arrivals.size() < 2)
        return 0;
    const Arrival &first = arrivals.front(), &last = arrivals.back();
    const double period = double(last.ns - first.ns) / double(last.frames - first.frames);
    // With a mean period of 0.4 s, 1 s after the last arrival, end lies 0.6 s past it.
    const double end = std::max(double(last.ns), double(nowNs) - period);
    // The newest arrival a whole window before the end, or the oldest there is.
    size_t from = arrivals.size() - 1;
    while (from > 0 && double(arrivals[from].ns) > end - double(WindowNs))
        --from;
    const double frames = double(last.frames - arrivals[from].frames);
    const double span = end - double(arrivals[from].ns);
    return frames > 0 && span > 0 ? frames * 1e9 / span : 0;
}
