/*
 * Steps one emitter's particle pool. The first call allocates max_count particles (none for zero
 * or negative), each starting expired, so the same call respawns it within 0.1 of the origin on
 * each axis with an upward speed of 6 to 9. Every call then moves each particle by particle_step
 * under a pull turned by the emitter's rotation, and respawns the particles whose lifetime has run
 * out.
 */
#include "game/particle_emitter.h"

#include <cstdlib>

#include "core/random.h"

namespace {

// The clamp keeps rounding from putting the result outside [lo, hi].
f32 uniform_between(f32 lo, f32 hi) { return clamp(lo + random_uniform(0, 1) * (hi - lo), lo, hi); }

void respawn(Particle* particle, const Particles& state) {
    particle->position.x = uniform_between(-0.1f, 0.1f);
    particle->position.y = uniform_between(-0.1f, 0.1f);
    particle->position.z = uniform_between(-0.1f, 0.1f);
    particle->angle = to_radians(std::fmin(180.0f, 180.0f * random_uniform(0, 1)));
    particle->scale = uniform_between(0.2f, 1.5f);
    particle->velocity.x = clamp(0.8f * random_uniform(0, 1) - 0.4f, -0.4f, 0.4f);
    particle->velocity.y = uniform_between(6, 9);
    particle->velocity.z = clamp(0.8f * random_uniform(0, 1) - 0.4f, -0.4f, 0.4f);
    particle->lifetime = uniform_between(state.min_lifetime, state.max_lifetime);
    particle->alive_for = 0;
}

}  // namespace

void update_particle_emitter(Particle_Emitter* emitter, f32 dt) {
    Particles& state = emitter->state;
    if (!emitter->state_ready) {
        s64 count = emitter->max_count > 0 ? emitter->max_count : 0;
        Particle* particles = count ? static_cast<Particle*>(std::malloc(size_t(count) * sizeof(Particle))) : nullptr;
        if (count && !particles) std::abort();
        // The default alive_for is huge and lifetime tiny, so the loop below respawns every
        // particle in this same call.
        for (s64 i = 0; i < count; i += 1) particles[i] = Particle{};
        state.particles = {count, particles};
        emitter->state_ready = true;
    }
    const Transform* transform = get_entity(emitter->transform);
    Quaternion rotation = transform ? transform->rotation : Quaternion{};
    // The constant pull along the emitter's down axis (a direction: no translation).
    Vector3 pull = rotate(rotation, PARTICLE_PULL);
    for (Particle& particle : state.particles) {
        particle.position += particle_step(particle, particle.alive_for, pull, dt);
        particle.alive_for += dt;
        if (particle.lifetime <= particle.alive_for) respawn(&particle, state);
    }
}
