#include "render/shadow_camera.h"

#include <cmath>

#include "render/camera_math.h"

UBO_Shadow compute_shadow_camera(const Matrix4& world_view, f32 aspect, f32 map_texels, u32 filter_radius) {
    // A projection of its own, in the symmetric depth range: its clip cube's
    // corners, taken back to the world, bound the covered part of the view.
    Matrix4 projection = perspective(85, aspect, 0.1f, 80.0f);
    Matrix4 inverse = matrix_inverse(projection * world_view);
    Vector3 corners[8];
    Vector3 center{};
    for (int i = 0; i < 8; i += 1) {
        Vector4 clip{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 1};
        Vector4 world = inverse * clip;
        corners[i] = Vector3{world.x, world.y, world.z} / world.w;
        center += corners[i];
    }
    center = center / 8.0f;

    UBO_Shadow shadow;
    shadow.view = look_at(center + Vector3{-1, 1, -1}, center, {0, 1, 0});
    Vector3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const Vector3& corner : corners) {
        Vector3 p = transform_point(shadow.view, corner);
        lo = component_min(lo, p);
        hi = component_max(hi, p);
    }
    // Reach further towards and away from the sun, so casters outside the view
    // still throw their shadows into it.
    lo.z = lo.z < 0 ? lo.z * 10 : lo.z / 10;
    hi.z = hi.z < 0 ? hi.z / 10 : hi.z * 10;

    // Depth 0 at the sun's side (largest z, the light looks down -Z), 1 at the far side.
    Matrix4 ortho;
    ortho._11 = 2 / (hi.x - lo.x);
    ortho._14 = -(hi.x + lo.x) / (hi.x - lo.x);
    ortho._22 = 2 / (hi.y - lo.y);
    ortho._24 = -(hi.y + lo.y) / (hi.y - lo.y);
    ortho._33 = -1 / (hi.z - lo.z);
    ortho._34 = 0.5f + 0.5f * (hi.z + lo.z) / (hi.z - lo.z);

    // Move in whole texels so that the shadow's edges stay still as the camera moves.
    Vector3 origin = transform_point(ortho * shadow.view, {0, 0, 0});
    f32 half = map_texels / 2;
    f32 x = origin.x * half, y = origin.y * half;
    ortho._14 += (std::floor(x) - x) / half;
    ortho._24 += (std::floor(y) - y) / half;

    shadow.projection = ortho;
    shadow.view_projection = ortho * shadow.view;
    shadow.inverse_view = matrix_inverse(shadow.view);
    shadow.filter = {f32(filter_radius), 0, 0, 0};
    return shadow;
}
