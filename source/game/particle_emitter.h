#pragma once
// Particle emitters: a fixed pool of short-lived particles per emitter, recycled
// on expiry and drawn as one particle batch.
#include "entity/world.h"

// One tick of the emitter; `dt` is the duration of the last rendered frame.
void update_particle_emitter(Particle_Emitter* emitter, f32 dt);
