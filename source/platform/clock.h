/*
 * Monotonic nanosecond readings; seconds_between is negative when end precedes start.
 */
#pragma once
// Monotonic high-resolution counter.
#include "core/types.h"

u64 clock_now_ns();
inline f64 seconds_between(u64 start_ns, u64 end_ns) { return f64(s64(end_ns - start_ns)) / 1e9; }
