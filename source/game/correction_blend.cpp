/*
 * Computes the fading draw offset and folds each new correction into it.
 */
#include "game/correction_blend.h"

Vector3 correction_offset_at(const Visual_Correction& correction, f64 tick) {
    f64 left = 1 - (tick - correction.start_tick) / CORRECTION_BLEND_TICKS;
    if (left <= 0) return {};
    return correction.offset * f32(left > 1 ? 1 : left);
}

void add_visual_correction(Visual_Correction* correction, Vector3 moved, f64 tick) {
    Vector3 offset = correction_offset_at(*correction, tick) - moved;
    // Folding in any leftover offset keeps repeated small corrections smooth; beyond the snap
    // distance the offset is dropped.
    correction->offset = length(offset) > CORRECTION_SNAP_DISTANCE ? Vector3{} : offset;
    correction->start_tick = tick;
}
