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

// The constant pull on every particle, along the emitter's down axis (m/s).
constexpr Vector3 PARTICLE_PULL = {0, -1.96f, 0};

// How far a particle that has lived `alive_for` seconds moves in the next `dt`
// seconds: the pull plus its own velocity, which fades to rest over its life.
// `pull` is PARTICLE_PULL turned by the emitter.
inline Vector3 particle_step(const Particle& particle, f32 alive_for, Vector3 pull, f32 dt) {
    f32 f = 1 - alive_for / particle.lifetime;
    return (pull + particle.velocity * f) * dt;
}

// Where the particle is drawn `alpha` of the way from its last tick (of `dt`
// seconds) to its current state, as players are; one respawned in the last tick
// is drawn where it is.
inline Particle particle_between_ticks(const Particle& particle, Vector3 pull, f32 dt, f32 alpha) {
    if (!(particle.alive_for >= dt)) return particle;
    Particle drawn = particle;
    Vector3 last = particle.position - particle_step(particle, particle.alive_for - dt, pull, dt);
    drawn.position = last + (particle.position - last) * alpha;
    drawn.alive_for = particle.alive_for - dt * (1 - alpha);
    return drawn;
}

struct Particles {
    Array_View<Particle> particles;
    f32 min_lifetime = 0.5f;
    f32 max_lifetime = 5.0f;
};
