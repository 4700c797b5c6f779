#pragma once

// Frames per second received by one card, over a sliding window of at least a second: from the
// newest arrival back to the last one a second or more before it. An arrival is the card's count
// of frames with the time of the last of them, so frames that came between two looks count whole
// and a steady 2.53 frames per second reads 2.53, not 2 or 3 by where a second happens to end.
// Once the next frame is later than the window's mean period, the window ends that period before
// now instead of at the newest arrival, so the rate falls when frames stop, to 0 a second after
// the next frame was due.
//
// Only frames of one kind (point count and rate) are counted: a frame of another kind than the
// last starts the window afresh from its arrival, since a mean over frames of different lengths
// would be no rate that the card draws at (8-point frames at 125 a second and then 20001-point
// ones at 5 would read 45.8 for a while). Until a second frame of the new kind has come, the
// rate is not known.

#include <cstdint>
#include <deque>

class FrameRate
{
public:
    static constexpr int64_t WindowNs = 1000000000;

    // frames: the count so far; atNs: when the last of them arrived (the card's clock); kind:
    // the last one's point count and rate, as Kind makes it.
    void add(int64_t atNs, int64_t frames, uint64_t kind = 0);
    double perSecond(int64_t nowNs) const;
    // Whether frames of the last kind came since it began: the rate is known.
    bool known() const { return arrivals.size() >= 2; }

    static uint64_t Kind(int32_t count, int32_t rate)
    {
        return uint64_t(uint32_t(count)) << 32 | uint32_t(rate);
    }

private:
    struct Arrival
    {
        int64_t ns;
        int64_t frames;
    };
    std::deque<Arrival> arrivals;
    uint64_t kind = 0; // of the arrivals counted
};
