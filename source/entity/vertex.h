#pragma once
// The common mesh vertex: brushes build it, mesh files store it, the renderer draws it.
#include "core/math.h"

// 48 bytes, the layout the vertex shaders read.
struct Vertex {
    Vector3 position;
    f32 uv_x = 0;
    Vector3 normal;
    f32 uv_y = 0;
    Vector4 color;
};
static_assert(sizeof(Vertex) == 48);
