#pragma once
// The own player's corrections drawn smoothly: the simulation takes the server's
// state at once, and the drawn position carries the difference (where it was
// drawn minus where it now is), fading to nothing over a tenth of a second. A
// correction too large to be a prediction error (a respawn, a teleport) is drawn
// as the jump it is.
#include "core/math.h"

constexpr f64 CORRECTION_BLEND_TICKS = 6.4;  // 100 ms
constexpr f32 CORRECTION_SNAP_DISTANCE = 2;  // m

struct Visual_Correction {
    Vector3 offset;        // at start_tick; falls linearly to zero over the blend
    f64 start_tick = 0;
};

// The offset drawn at a tick (with its fraction).
Vector3 correction_offset_at(const Visual_Correction& correction, f64 tick);
// The simulated position moved by `moved` at `tick`: the drawn one keeps its place,
// what is left of an earlier correction included, unless that is a jump.
void add_visual_correction(Visual_Correction* correction, Vector3 moved, f64 tick);
