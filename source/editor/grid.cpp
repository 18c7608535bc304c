/*
 * Keeps the editor's snap step as a clamped power of two and builds grid axes on any plane. It
 * also finds the surface under the mouse ray, taking the nearest brush face seen from outside or
 * else the ground, and draws fading grid lines there.
 */
#include "editor/grid.h"

#include <cmath>

#include "core/log.h"
#include "editor/editor_state.h"
#include "editor/world_lines.h"
#include "entity/brush_raycast.h"

namespace {

constexpr f32 SURFACE_REACH = 1000;
constexpr s64 GRID_LINES_EACH_SIDE = 6;
constexpr Color GRID_COLOR = {1, 1, 1, 0.55f};
// Lines stand a little off the surface towards the viewer, so depth never hides them.
constexpr f32 GRID_LIFT = 0.002f;

}  // namespace

f32 grid_step_from(f32 kept) {
    // Zero, negative and NaN steps all fall back to the default.
    if (!(kept > 0)) return GRID_STEP_DEFAULT;
    // Rounds in log space: 0.3 gives log2 ≈ -1.74, which rounds to -2, so 0.25; 100 rounds to 128
    // and clamps to 8.
    f32 step = std::exp2(std::round(std::log2(kept)));
    return clamp(step, GRID_STEP_SMALLEST, GRID_STEP_LARGEST);
}

f32 editor_grid_step() { return grid_step_from(editor_state.grid_step); }

f32 change_grid_step(int direction) {
    f32 step = editor_grid_step();
    // Going through grid_step_from keeps the bounds: doubling 8 gives 16, which clamps back to 8.
    step = grid_step_from(direction < 0 ? step / 2 : step * 2);
    editor_state.grid_step = step;
    log_message("Grid step % m", step);
    return step;
}

Plane_Axes plane_axes(Vector3 normal) {
    Vector3 n = normalize(normal);
    f32 ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // A wall facing along x runs along z; every other plane gets x, so floors and
    // walls facing along z share the world's x lines.
    Vector3 along = ax >= ay && ax >= az ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
    // Removing the normal's share of along keeps u on the plane; for a floor, u = x and w = x × y
    // = z.
    Vector3 u = normalize(along - n * dot(along, n));
    return {u, n, cross(u, n)};
}

f32 snap_to_step(f32 value, f32 step) { return std::round(value / step) * step; }

Vector3 snap_on_plane(Vector3 point, const Plane_Axes& axes, f32 step) {
    f32 a = dot(point, axes.u), b = dot(point, axes.w), h = dot(point, axes.normal);
    return axes.u * snap_to_step(a, step) + axes.w * snap_to_step(b, step) + axes.normal * h;
}

bool ray_meets_plane(Ray ray, Vector3 point, Vector3 normal, Vector3* at) {
    f32 denominator = dot(ray.direction, normal);
    if (std::fabs(denominator) < 1e-6f) return false;
    f32 t = dot(point - ray.origin, normal) / denominator;
    // The test is negated so a NaN distance is rejected too.
    if (!(t >= 0)) return false;
    *at = ray.origin + ray.direction * t;
    return true;
}

bool surface_under_ray(Ray ray, Surface_Hit* hit) {
    Raycast_Hits hits = raycast_brushes(ray, SURFACE_REACH);
    const Raycast_Result* nearest = nullptr;
    for (const Raycast_Result& result : hits.results)
        if (dot(result.normal, ray.direction) > 0 && (!nearest || result.distance_along_ray < nearest->distance_along_ray)) nearest = &result;
    if (nearest) {
        // Stored normals point into the brush: the face seen from outside has the ray along it.
        *hit = {nearest->position, -nearest->normal};
        return true;
    }
    // The ground counts only when looking down and within SURFACE_REACH, the same range the brush
    // raycast uses.
    if (ray.direction.y < 0 && ray_meets_plane(ray, {}, {0, 1, 0}, &hit->position) && length(hit->position - ray.origin) < SURFACE_REACH) {
        hit->normal = {0, 1, 0};
        return true;
    }
    return false;
}

void draw_surface_grid(const Surface_Hit& hit, f32 step) {
    Plane_Axes axes = plane_axes(hit.normal);
    Vector3 centre = snap_on_plane(hit.position, axes, step) + axes.normal * GRID_LIFT;
    f32 reach = f32(GRID_LINES_EACH_SIDE) * step;
    for (s64 i = -GRID_LINES_EACH_SIDE; i <= GRID_LINES_EACH_SIDE; i += 1) {
        f32 offset = f32(i) * step;
        Color color = GRID_COLOR;
        // Alpha fades linearly from the centre line: i = 0 keeps the full 0.55, and i = ±6 keeps
        // 1/7 of it.
        color.a *= 1 - std::fabs(f32(i)) / f32(GRID_LINES_EACH_SIDE + 1);
        draw_world_line(centre + axes.u * offset - axes.w * reach, centre + axes.u * offset + axes.w * reach, 1, color);
        draw_world_line(centre + axes.w * offset - axes.u * reach, centre + axes.w * offset + axes.u * reach, 1, color);
    }
}
