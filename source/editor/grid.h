#pragma once
// The snap grid: its step (kept in the editor state, halved and doubled with [ and
// ]), coordinates on a surface in grid terms, and the surface under the mouse.
#include "core/math.h"

constexpr f32 GRID_STEP_DEFAULT = 0.25f;
constexpr f32 GRID_STEP_SMALLEST = 1.0f / 16;
constexpr f32 GRID_STEP_LARGEST = 8;

// The step kept in the editor state as a power of two from 1/16 m to 8 m; anything
// else a hand-edited file holds reads as the nearest such step.
f32 grid_step_from(f32 kept);
f32 editor_grid_step();
// Halves (direction < 0) or doubles the kept step within its bounds; the new step.
f32 change_grid_step(int direction);

// Two axes along a plane, right-handed with its normal (u × normal = w). A plane
// facing along a world axis gets world axes, so its grid lines up with the world's.
struct Plane_Axes {
    Vector3 u, normal, w;
};
Plane_Axes plane_axes(Vector3 normal);
f32 snap_to_step(f32 value, f32 step);  // to the nearest multiple
// The point moved along the plane to the nearest grid crossing; its height over
// the plane is kept.
Vector3 snap_on_plane(Vector3 point, const Plane_Axes& axes, f32 step);
// Where a ray meets the plane through `point`; false when it runs along it or away.
bool ray_meets_plane(Ray ray, Vector3 point, Vector3 normal, Vector3* at);

// The nearest brush face under the ray, or the ground (y = 0) seen from above when
// no brush is hit. Its normal points out of the surface, towards the viewer.
struct Surface_Hit {
    Vector3 position;
    Vector3 normal;
};
bool surface_under_ray(Ray ray, Surface_Hit* hit);
// Grid lines on the surface around the point, fading out a few steps away.
void draw_surface_grid(const Surface_Hit& hit, f32 step);
