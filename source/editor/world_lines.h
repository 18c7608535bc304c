#pragma once
// Lines between world points drawn over the frame in the screen camera: the grid,
// and the outlines of the brush and clip tools.
#include "core/math.h"

// A clip-space point in window pixels, origin top left.
Vector2 clip_to_pixels(Vector4 clip, f32 width, f32 height);
// The part in front of the camera, `width` pixels wide, with the editor's current
// view and projection.
void draw_world_line(Vector3 a, Vector3 b, f32 width, Color color);
// The segment's two ends in window pixels after cutting off what lies behind the
// near plane; false when nothing is left.
bool world_line_on_screen(const Matrix4& view_projection, Vector3 a, Vector3 b, f32 width, f32 height, Vector2* from, Vector2* to);
