#pragma once
// The sun's camera: an orthographic view that covers the first 80 units in front
// of the world camera, moved in whole shadow-map texels.
#include "core/math.h"

struct UBO_Shadow {
    Matrix4 view;
    Matrix4 projection;
    Matrix4 view_projection;
    Matrix4 inverse_view;
    Vector4 filter;  // x: taps on each side of the centre tap (0: one tap, 1: 3 x 3)
};

// map_texels: texels per side of the shadow map.
UBO_Shadow compute_shadow_camera(const Matrix4& world_view, f32 aspect, f32 map_texels, u32 filter_radius);
