#pragma once
// The clip tool: clicks on the faces of the selected brush place two or three
// points; the plane through them (upright through two) cuts the brush. Both halves
// can be kept as two brushes, or only the one on the camera's side; one undo step.
#include "editor/grid.h"
#include "entity/world.h"

struct Clip_Tool {
    Entity_Reference<Brush_Entity> brush;  // the brush being clipped
    Vector3 points[3];                      // world, on the grid
    s32 count = 0;
};

struct Clip_Tool_Input {
    Ray ray;
    u64 left_button = 0;     // Key_State bits
    bool click_free = true;  // no overlay took this frame's click
    f32 step = GRID_STEP_DEFAULT;
};

// Where a ray first enters a brush placed by `transform`: the world point and the
// outward normal of that face. False when it misses or starts inside.
bool ray_enters_brush(const Brush& brush, const Transform& transform, Ray ray, Vector3* point, Vector3* normal);
// The plane through the points, facing the side of the third (or for two points,
// upright); false when they do not fix one.
bool clip_plane_through(const Vector3* points, s32 count, Plane* plane);
// The brush's two halves on either side of a plane in its own terms: `front` keeps
// what the normal points to. False (and nothing made) when the plane leaves one
// half without thickness.
bool split_brush(const Brush& brush, Plane local, Brush* front, Brush* back);

// One frame: a click on the brush adds a point (a fourth starts over), the points
// and the cut are drawn.
void clip_tool_frame(Clip_Tool* tool, const Clip_Tool_Input& in);
enum class Clip_Keep : u8 { Both, Camera_Side };
// Cuts the brush: both halves as two brushes (the new one with a transform of its
// own) or only the half on the camera's side. One undo step; false with a notice
// when the points fix no plane or it misses the brush.
bool clip_tool_apply(Clip_Tool* tool, Clip_Keep keep, Vector3 camera_position);
