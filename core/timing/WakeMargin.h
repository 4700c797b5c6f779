#pragma once

// How long before a moment the program asks to be woken, so that it is awake by then. A sleep on
// the event loop ends late by the system's wake-up jitter, and by whatever event ran first; the
// margin is the p99 of the recent wakes, so that it follows the machine and its load instead of a
// figure fixed in advance, and what a wake costs beyond the sleep (polling from the wake until
// the moment) stays as short as the machine allows. Not their latest: one wake held up by a burst
// of other work would have every wake of the next seconds poll that long, for a late hand-over
// saved only now and then. The recent wakes are those of the last seconds, and at least as many
// of the last ones however old as a p99 needs, so that a wait that repeats only a few times a
// second learns its margin too; until that many are known, their latest and at least the
// initial figure.

#include <array>
#include <limits>

class WakeMargin
{
public:
    static constexpr int Samples = 200; // at most this many recent wakes count
    static constexpr double WindowMs = 2000; // the recent wakes: those of this long...
    static constexpr int EnoughSamples = 50; // ...or the last this many; fewer: at least InitialMs
    static constexpr double Percentile = 99; // of the recent wakes
    // The p99 of how late a 5 ms sleep on the window's event loop ended on the development
    // machine, with prompt wake-ups, at a load average of 19 on its 15 cores (bench_feed
    // wake: p50 0.14 ms, p99 1.0 ms, p99.9 3.9 ms; idle it is far less): only until the
    // machine's own wakes are known.
    static constexpr double InitialMs = 1.0;

    // A sleep meant to end at some moment ended lateMs after it, at nowMs.
    void woke(double nowMs, double lateMs);
    // The margin for a sleep that begins at nowMs.
    double ms(double nowMs) const;

private:
    struct Wake
    {
        double atMs;
        double lateMs;
    };
    std::array<Wake, Samples> wakes {};
    int count = 0; // samples held, up to Samples
    int next = 0; // where the next sample goes
    // The last figure, and the span of readings it holds for.
    mutable double cachedMs = 0;
    mutable double cachedFromMs = 0;
    mutable double cachedUntilMs = -std::numeric_limits<double>::infinity();
};
