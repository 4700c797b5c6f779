/*
 * Reads the standard library's steady clock, which never runs backwards.
 */
#include "MonotonicClock.h"

#include <chrono>

int64_t MonotonicNs()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
}
