/*
 * PCG32: a 64-bit linear congruential step, whose old state is permuted by an xorshift and a
 * rotation picked by its top five bits.
 */
#include "core/random.h"

void random_seed(Random_State* random, u64 seed) {
    random->state = 0;
    random_next(random);
    random->state += seed;
    random_next(random);
}

u32 random_next(Random_State* random) {
    u64 old = random->state;
    // OR-ing 1 into the increment keeps it odd, which a full-period step requires.
    random->state = old * 6364136223846793005ULL + (random->increment | 1);
    u32 xorshifted = u32(((old >> 18u) ^ old) >> 27u);
    u32 rot = u32(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

f32 random_uniform(Random_State* random, f32 lo, f32 hi) {
    // The top 24 bits are divided by 2^24 - 1, so r reaches both 0 and 1.
    f32 r = f32(random_next(random) >> 8) / 16777215.0f;
    f32 v = lo + (hi - lo) * r;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

Random_State* thread_random() {
    thread_local Random_State state;
    return &state;
}
