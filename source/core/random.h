#pragma once
// The program's pseudo-random generator (PCG32). Each thread has its own state so
// the audio and network threads never contend with the main thread.
#include "core/types.h"

struct Random_State {
    u64 state = 0x853c49e6748fea9bULL;
    u64 increment = 0xda3e39cb94b95bdbULL;
};

void random_seed(Random_State* random, u64 seed);
u32 random_next(Random_State* random);
// lo + (hi - lo) * (24 random bits / 16777215), clamped to [lo, hi]; both ends can occur.
f32 random_uniform(Random_State* random, f32 lo, f32 hi);

Random_State* thread_random();
inline f32 random_uniform(f32 lo, f32 hi) { return random_uniform(thread_random(), lo, hi); }
