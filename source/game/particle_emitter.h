#pragma once
// Particle emitters: a fixed pool of short-lived particles per emitter, recycled
// on expiry and drawn as one particle batch.
#include "entity/world.h"

// One step of the emitter by `dt` seconds; the level tick steps it by the tick's length.
void update_particle_emitter(Particle_Emitter* emitter, f32 dt);
