/*
 * A critically damped spring steps value and velocity towards the target by dt. omega sets how
 * fast it settles. The Vector3 form runs the same step on each axis independently.
 */
#pragma once
// Critically damped spring: moves `value` towards `target` without overshoot.
#include "core/math.h"

inline void spring_update(f32* value, f32* velocity, f32 target, f32 omega, f32 dt) {
    f32 x = omega * dt;
    // This factor approximates exp(-omega·dt) with a rational polynomial and stays between 0 and 1
    // for x ≥ 0.
    f32 e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    f32 c = *value - target;
    f32 temp = (*velocity + omega * c) * dt;
    *velocity = (*velocity - omega * temp) * e;
    *value = target + (c + temp) * e;
}

inline void spring_update(Vector3* value, Vector3* velocity, Vector3 target, f32 omega, f32 dt) {
    spring_update(&value->x, &velocity->x, target.x, omega, dt);
    spring_update(&value->y, &velocity->y, target.y, omega, dt);
    spring_update(&value->z, &velocity->z, target.z, omega, dt);
}
