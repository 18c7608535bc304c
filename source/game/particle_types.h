#pragma once
// Particle records shared by the emitter entity and the particle shaders.
#include "core/array.h"
#include "core/math.h"

// Also the element layout of the particle buffer (48 bytes).
struct Particle {
    Vector3 position;
    f32 alive_for = 3.4028235e38f;  // a fresh particle counts as expired
    Vector3 velocity;
    f32 lifetime = 1.1754944e-38f;
    f32 angle = 0;
    f32 scale = 0;
    f32 pad1 = 0;
    f32 pad2 = 0;
};
static_assert(sizeof(Particle) == 48);

struct Particles {
    Array_View<Particle> particles;
    f32 min_lifetime = 0.5f;
    f32 max_lifetime = 5.0f;
};
