#pragma once

// The high-resolution performance counter as the stopwatch reads it: a 64-bit count in two
// 32-bit halves, and a constant frequency in counts per second. On Windows these are the system's
// QueryPerformanceCounter and QueryPerformanceFrequency; elsewhere the monotonic clock stands in,
// counting nanoseconds (10^9 counts per second).

#include <cstdint>

struct CounterReading
{
    int32_t LowPart = 0; // low 32 bits, as a signed value
    int32_t HighPart = 0; // high 32 bits, as a signed value
};

// The two counter calls; tests pass a stub with readings of their own.
struct PerformanceCounter
{
    bool (*QueryPerformanceCounter)(CounterReading *count);
    bool (*QueryPerformanceFrequency)(CounterReading *frequency);
};

const PerformanceCounter &SystemPerformanceCounter();
