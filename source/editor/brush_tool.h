#pragma once
// The brush tool: a drag on a surface draws a rectangle on the grid, the mouse then
// sets the height, and a click makes the box: a new brush with its own transform,
// selected, one undo step.
#include "editor/grid.h"
#include "entity/world.h"

enum class Brush_Tool_Stage : u8 { Idle, Base, Height };

struct Brush_Tool {
    Brush_Tool_Stage stage = Brush_Tool_Stage::Idle;
    Plane_Axes axes;     // of the surface the drag started on; normal out of it
    Vector3 start, end;  // rectangle corners on the surface, on the grid
    f32 height = 0;      // along the normal; never less than a step either way
};

// What the tool's frame reads.
struct Brush_Tool_Input {
    Ray ray;
    u64 left_button = 0;  // Key_State bits
    bool click_free = true;  // no overlay took this frame's click
    f32 step = GRID_STEP_DEFAULT;
};

// Runs the tool for one frame; true when it made a brush (selected, recorded).
bool brush_tool_frame(Brush_Tool* tool, const Brush_Tool_Input& in);
void brush_tool_cancel(Brush_Tool* tool);
bool brush_tool_busy(const Brush_Tool& tool);
// The box the tool would make now, as a transform and a brush from the origin to
// `size` along the transform's axes.
struct Drawn_Box {
    Transform transform;
    Vector3 size;
};
Drawn_Box brush_tool_box(const Brush_Tool& tool);
// A brush bounded by the six faces of the box from (0, 0, 0) to `size`.
Brush make_sized_box_brush(Vector3 size);
// The rotation whose x, y and z axes are the given right-handed unit vectors.
Quaternion rotation_from_axes(Vector3 x, Vector3 y, Vector3 z);
// Creates the brush and its transform, selects the brush, records one undo step.
Entity_Reference<Brush_Entity> create_box_brush_entity(const Drawn_Box& box, std::string_view edit_name);
