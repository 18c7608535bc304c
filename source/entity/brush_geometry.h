#pragma once
// Turning a brush's planes into a polyhedron: corners, one polygon per plane,
// flat-shaded triangles, the local bounding box.
#include <string_view>
#include <vector>

#include "entity/brush.h"

// Two planes are parallel (or opposite) when ||dot(a, b)| - 1| < 0.001.
bool planes_are_parallel(Vector3 a, Vector3 b);
// The common point of three planes; false with the zero vector when they have none.
bool intersect_three_planes(const Plane& a, const Plane& b, const Plane& c, Vector3* point);

// Rebuilds the cache and the box when the brush is dirty, and marks the GPU mesh
// as outdated.
void rebuild_brush(Brush* brush);
// The cube from (0, 0, 0) to (size, size, size).
Brush make_box_brush(f32 size);

struct Brush_Color_Preset {
    std::string_view command;
    Color color;
};
extern const Brush_Color_Preset BRUSH_COLOR_PRESETS[5];
// Sets every plane colour of the brush and marks it for a rebuild.
void apply_brush_color(Brush* brush, Color color);
