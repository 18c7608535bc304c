#pragma once
// Turning a brush's planes into a polyhedron: corners, one polygon per plane,
// flat-shaded triangles, the local bounding box.
#include <span>
#include <string_view>
#include <vector>

#include "editor/brush.h"

// Two planes are parallel (or opposite) when ||dot(a, b)| - 1| < 0.001.
bool planes_are_parallel(Vector3 a, Vector3 b);
// The common point of three planes; false with the zero vector when they have none.
bool intersect_three_planes(const Plane& a, const Plane& b, const Plane& c, Vector3* point);

// Rebuilds the cache, the GPU mesh and the box when the brush is dirty.
void rebuild_brush(Brush* brush);
// The cube from (0, 0, 0) to (size, size, size).
Brush make_box_brush(f32 size);

// Uploads a brush's triangles; installed by the renderer. Without one (no GPU, as
// in tools and tests) the CPU side is rebuilt and the mesh stays empty.
extern bool (*upload_brush_mesh)(std::span<const Vertex> vertices, std::span<const u32> indices, Mesh* mesh);

struct Brush_Color_Preset {
    std::string_view command;
    Color color;
};
extern const Brush_Color_Preset BRUSH_COLOR_PRESETS[5];
// Sets every plane colour of the brush and marks it for a rebuild.
void apply_brush_color(Brush* brush, Color color);
