#pragma once

// Frames per second received by one card, over a sliding window of at least a second: from the
// newest arrival back to the last one a second or more before it. An arrival is the card's count
// of frames with the time of the last of them, so frames that came between two looks count whole
// and a steady 2.53 frames per second reads 2.53, not 2 or 3 by where a second happens to end.
// Once the next frame is later than the window's mean period, the window ends that period before
// now instead of at the newest arrival, so the rate falls when frames stop, to 0 a second after
// the next frame was due.

#include <cstdint>
#include <deque>

class FrameRate
{
public:
    static constexpr int64_t WindowNs = 1000000000;

    // frames: the count so far; atNs: when the last of them arrived (the card's clock).
    void add(int64_t atNs, int64_t frames);
    double perSecond(int64_t nowNs) const;

private:
    struct Arrival
    {
        int64_t ns;
        int64_t frames;
    };
    std::deque<Arrival> arrivals;
};
