#pragma once

// Nanoseconds on the simulated cards' clock: the one the simulator stamps the shared block's
// times with and the preview reads them by, in another process. On Windows the performance
// counter (QueryPerformanceCounter), elsewhere the monotonic clock. The origin is arbitrary.

#include <cstdint>

int64_t CardClockNs();
