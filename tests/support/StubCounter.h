#pragma once

// A performance counter that only the tests advance: nanoseconds, 10^9 counts per second. With
// it, every pause of the card commands passes in as many rounds of event processing as the
// tests' pump needs to advance it, and no real time.

#include "PerformanceCounter.h"

#include <cstdint>

struct StubCounter
{
    static inline int64_t ns = 0;
    static bool read(CounterReading *count)
    {
        const auto bits = static_cast<uint64_t>(ns);
        count->LowPart = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
        count->HighPart = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
        return true;
    }
    static bool frequency(CounterReading *f)
    {
        f->LowPart = 1000000000;
        f->HighPart = 0;
        return true;
    }
    static PerformanceCounter counter() { return {read, frequency}; }
};
