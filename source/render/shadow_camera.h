#pragma once
// The sun's camera: an orthographic view that covers the first 80 units in front
// of the world camera, moved in whole shadow-map texels.
#include "core/math.h"

struct UBO_Shadow {
    Matrix4 view;
    Matrix4 projection;
    Matrix4 view_projection;
    Matrix4 inverse_view;
};

constexpr f32 SHADOW_MAP_TEXELS = 8192;

UBO_Shadow compute_shadow_camera(const Matrix4& world_view, f32 aspect);
