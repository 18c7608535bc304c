/*
 * Storage for program time and the frame delta; both start at zero.
 */
#include "app/program_time.h"

f32 time_seconds = 0;
f32 delta_seconds = 0;
