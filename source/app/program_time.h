#pragma once
// Program time: the sum of all frame durations, advanced by the main loop and
// handed to the modules that need it (the render lists, the editor's frame, the
// game's frame, the screen messages).
#include "core/tick.h"

extern f32 time_seconds;
extern f32 delta_seconds;
