#pragma once
// The gizmo: arrows to move the primary selection, rings to turn it, and a cube
// handle per brush face to push or pull that face. Hover tests, drags, snapping,
// and what to draw.
#include <vector>

#include "core/asset_handle.h"
#include "entity/entity_types.h"

enum class Gizmo_Mode : u64 { Translate = 0, Rotate = 1, Brush = 2, Brush_Planes = 3 };
enum class Gizmo_Space : u64 { Global = 0, Local = 1, Max = 2 };
enum Gizmo_Flags : u64 { Gizmo_None = 0, Gizmo_Hidden = 1 };
enum Axes : u64 { Axis_X = 1, Axis_Y = 2, Axis_Z = 4 };

const char* gizmo_mode_name(Gizmo_Mode mode);
const char* gizmo_space_name(Gizmo_Space space);

struct Gizmo {
    Gizmo_Mode mode = Gizmo_Mode::Translate;
    Gizmo_Space space = Gizmo_Space::Global;
    u64 flags = 0;
    u64 hovered_axes = 0;
    u64 active_axes = 0;
    Vector3 position;
    f32 scale = 0;
    Matrix4 local_matrix;
    Vector3 grab_offset;
    Vector3 grab_point;
    f32 accumulated_angle = 0;  // radians
    Quaternion start_rotation;
    s32 hovered_plane = -1;
    s32 dragged_plane = -1;
};

// What the gizmo reads of the frame.
struct Gizmo_Input {
    Ray ray;  // from the camera through the mouse, unit direction
    Vector3 camera_position;
    Vector3 camera_forward;  // viewing direction
    u64 left_button = 0;     // Key_State bits
    bool control_held = false;
    bool space_pressed = false;
};

// What the frame's interaction made of it.
struct Gizmo_Result {
    bool hidden = false;        // the primary selection has no transform
    bool using_gizmo = false;   // a handle is under the mouse or being dragged
    bool click_handled = false; // the left click went to a handle
    bool dragging = false;      // a drag runs after this frame
};

// The editor's grid (0.25 m unless [ or ] changed it), truncating towards zero.
f32 snap_to_grid(f32 value);
Vector3 snap_to_grid(Vector3 value);
// 9 degree steps, truncating towards zero; radians.
f32 snap_angle(f32 radians);

// Algorithms of one editor frame for the primary selection (`primary` invalid when
// nothing is selected). `click_already_handled` is the editor's flag on entry.
Gizmo_Result gizmo_update(Gizmo* gizmo, Generic_Entity_Reference primary, const Gizmo_Input& in, bool click_already_handled);
// The same on a transform of the caller's: the arrows and rings of several groups
// moved as one, or the faces of `brush` (null for none) placed by `transform`.
Gizmo_Result gizmo_update_transform(Gizmo* gizmo, Transform* transform, Brush* brush, const Gizmo_Input& in, bool click_already_handled);

struct Gizmo_Draw {
    Matrix4 transform;
    Color color;
    Generic_Asset mesh;
};

struct Gizmo_Meshes {
    Generic_Asset arrow, circle, cube;
};

// The handles to draw this frame (none while hidden or with nothing selected).
void gizmo_draw_list(const Gizmo& gizmo, Generic_Entity_Reference primary, Vector3 camera_position, const Gizmo_Meshes& meshes,
                     std::vector<Gizmo_Draw>* out);
