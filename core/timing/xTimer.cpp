#include "xTimer.h"

namespace {
constexpr double TwoToThe32 = 4294967296.0;
}

xTimer::xTimer(const PerformanceCounter &counter)
    : counter(counter)
{
    counter.QueryPerformanceFrequency(&Frequency);
}

// The cost of one pair of counter readings, which RunTime subtracts from then on.
void xTimer::Calibrieren()
{
    counter.QueryPerformanceCounter(&StartCount);
    counter.QueryPerformanceCounter(&StopCount);
    if (!CanMeasure())
        return;
    Overhead = (CounterToDouble(StopCount) - CounterToDouble(StartCount))
        / CounterToDouble(Frequency) * 1000;
}

void xTimer::Halt()
{
    counter.QueryPerformanceCounter(&StopCount);
}

void xTimer::Start()
{
    counter.QueryPerformanceCounter(&StartCount);
}

double xTimer::RunTime() const
{
    if (!CanMeasure())
        return 0.0;
    return (CounterToDouble(StopCount) - CounterToDouble(StartCount)) / CounterToDouble(Frequency)
        * 1000
        - Overhead;
}

bool xTimer::CanMeasure() const
{
    return CounterToDouble(Frequency) != 0.0;
}

// Each half is a signed 32-bit value; a negative one stands for its unsigned value.
double xTimer::CounterToDouble(const CounterReading &reading)
{
    double low = reading.LowPart;
    double high = reading.HighPart;
    if (low < 0)
        low += TwoToThe32;
    if (high < 0)
        high += TwoToThe32;
    return high * TwoToThe32 + low;
}
