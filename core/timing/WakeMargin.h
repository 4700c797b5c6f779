#pragma once

// How long before a moment the program asks to be woken, so that it is awake by then. A sleep on
// the event loop ends late by the system's wake-up jitter, and by whatever event ran first; the
// margin is the p99 of the recent wakes, so that it follows the machine's load instead of a
// figure fixed in advance. Not their latest: one wake held up by a burst of other work would
// have every wake of the next seconds poll that long, for a late hand-over saved only now and
// then. Too few recent wakes to know the tail keep their latest and at least the initial figure.
// Where the wait repeats every periodMs, it also wakes a fixed share of the period early: polling
// that long costs little, and covers the rare wake later than those seen recently.

#include <array>

class WakeMargin
{
public:
    static constexpr int Samples = 200; // at most this many recent wakes count
    static constexpr double WindowMs = 2000; // wakes older than this no longer count
    static constexpr int EnoughSamples = 50; // fewer recent wakes: their latest, at least InitialMs
    static constexpr double Percentile = 99; // of the recent wakes, with enough of them
    // The p99 of how late a 5 ms sleep on the window's event loop ended on the development
    // machine, with prompt wake-ups, at a load average of 19 on its 15 cores (bench_feed
    // wake: p50 0.14 ms, p99 1.0 ms, p99.9 3.9 ms; idle it is far less).
    static constexpr double InitialMs = 1.0;
    static constexpr double PeriodShare = 0.02; // of the period, at least

    // A sleep meant to end at some moment ended lateMs after it, at nowMs.
    void woke(double nowMs, double lateMs);
    // The margin for a sleep that begins at nowMs, of a wait that repeats every periodMs.
    double ms(double nowMs, double periodMs = 0) const;

private:
    struct Wake
    {
        double atMs;
        double lateMs;
    };
    std::array<Wake, Samples> wakes {};
    int count = 0; // samples held, up to Samples
    int next = 0; // where the next sample goes
};
