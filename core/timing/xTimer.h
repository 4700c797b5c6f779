#pragma once

// core/timing, part of the card core (no Qt): the stopwatch, the counter it reads, the clock.
//
// A stopwatch on the high-resolution performance counter. It reports the milliseconds from the
// last Start to the last Halt, less the cost of reading the counter once Calibrieren has measured
// it. A counter that reports a frequency of 0 measures nothing: RunTime is then 0.

#include "PerformanceCounter.h"

class xTimer
{
public:
    explicit xTimer(const PerformanceCounter &counter = SystemPerformanceCounter());

    void Calibrieren();
    void Halt();
    void Start();
    double RunTime() const;

    // False when the counter reported a frequency of 0, so that no time can be measured.
    bool CanMeasure() const;

private:
    friend struct xTimerProbe; // the tests check the conversion of counter halves directly

    static double CounterToDouble(const CounterReading &reading);

    double Overhead = 0.0;
    CounterReading StartCount;
    CounterReading StopCount;
    CounterReading Frequency;

    PerformanceCounter counter; // two function pointers, held by value
};
