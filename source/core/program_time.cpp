/*
 * These are the program-time globals declared in the header, and all start at zero.
 */
#include "core/program_time.h"

f32 time_seconds = 0;
f32 delta_seconds = 0;
u64 frame_count = 0;
