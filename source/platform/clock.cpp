/*
 * Reads CLOCK_MONOTONIC as nanoseconds, unaffected by wall-clock changes.
 */
#include "platform/clock.h"

#include <ctime>

u64 clock_now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return u64(now.tv_sec) * 1000000000ull + u64(now.tv_nsec);
}
