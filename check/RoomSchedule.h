#pragma once

// When the rate check looks for a card's room report, and which periods between the reports it
// saw closely enough to count.
//
// Once both of the card's slots are full, a room report means the waiting frame has begun, so
// the next report cannot come before one frame's length later. The check sleeps until a guard
// before that moment and polls only from there, instead of polling a whole core away. A card
// within the rate's tolerance, with a millisecond of jitter, still reports after the check woke.
//
// Each report is known to have come between the start of the last poll that found no room and
// the return of the one that found it. A report seen far more loosely than this card's reports
// usually are (the check woke after it, or was not scheduled while polling) is not counted, nor
// are the periods on either side of it. After a report that was already there on waking, the
// next frames are polled without sleeping, as a card faster than its rate needs.

#include <cstddef>
#include <cstdint>
#include <vector>

class RoomSchedule
{
public:
    explicit RoomSchedule(int64_t frameNs);

    // When to poll next: 0 for at once, otherwise the MonotonicNs to sleep until.
    int64_t wakeAtNs() const;
    // A room report seen at seenNs, which came after lastFullNs: the start of the last poll that
    // found no room, or the start of the wait. missed: the wait slept, and its first poll found
    // the room.
    void reported(int64_t seenNs, int64_t lastFullNs, bool missed);

    size_t reports() const { return seen.size(); }
    // The periods between reports seen closely, from the third report on (before it the card's
    // slots were still filling), in milliseconds.
    std::vector<double> periodsMs() const;
    // Whether to measure on after elapsedNs of a run meant to last runNs: until runNs, and then,
    // while fewer than MinPeriods periods are counted, at most as long again. A busy machine
    // leaves many reports seen loosely, and a big frame makes few reports in the set time.
    bool measuring(int64_t elapsedNs, int64_t runNs) const;
    int64_t guardNs() const { return guard; }

    static constexpr int64_t GuardFloorNs = 1000000;
    static constexpr double GuardShareOfFrame = 0.03;
    static constexpr int PolledFramesAfterMiss = 8;
    static constexpr size_t MinPeriods = 5;
    // A report is seen closely when within this many times the usual, or within CloseFloorNs.
    static constexpr int64_t CloseFactor = 10;
    static constexpr int64_t CloseFloorNs = 20000;

private:
    int64_t frameNs;
    int64_t guard;
    std::vector<int64_t> seen;
    std::vector<int64_t> uncertainty; // seen minus the last moment known to have no room
    int polledLeft = 0; // frames still polled without sleeping after a miss
};
