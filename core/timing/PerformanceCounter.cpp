/*
 * Supplies the stopwatch's two counter calls, from Windows or from MonotonicNs, with each 64-bit
 * value split into the signed halves that xTimer joins again.
 */
#include "PerformanceCounter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "MonotonicClock.h"
#endif

namespace {

CounterReading fromInt64(int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    CounterReading reading;
    // A low half of 0xFFFFFFFF is stored as -1; xTimer::CounterToDouble adds 2^32 to get
    // 4294967295 back.
    reading.LowPart = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
    reading.HighPart = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    return reading;
}

#if defined(_WIN32)
bool readCounter(CounterReading *count)
{
    LARGE_INTEGER value;
    const bool ok = ::QueryPerformanceCounter(&value) != 0;
    *count = fromInt64(value.QuadPart);
    return ok;
}

bool readFrequency(CounterReading *frequency)
{
    LARGE_INTEGER value;
    const bool ok = ::QueryPerformanceFrequency(&value) != 0;
    *frequency = fromInt64(value.QuadPart);
    return ok;
}
#else
bool readCounter(CounterReading *count)
{
    *count = fromInt64(MonotonicNs());
    return true;
}

bool readFrequency(CounterReading *frequency)
{
    *frequency = fromInt64(1000000000);
    return true;
}
#endif

} // namespace

const PerformanceCounter &SystemPerformanceCounter()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const PerformanceCounter counter {readCounter, readFrequency};
    return counter;
}
