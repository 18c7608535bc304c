#pragma once
// Program time: the sum of all frame durations, advanced by the main loop.
#include "core/types.h"

extern f32 time_seconds;
extern f32 delta_seconds;
extern u64 frame_count;
