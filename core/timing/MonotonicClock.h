#pragma once

// Nanoseconds on the system's monotonic clock, for stamping calls and frames. The origin is
// arbitrary; only differences between readings mean anything.

#include <cstdint>

int64_t MonotonicNs();
