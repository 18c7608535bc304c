#pragma once
// The editor's frame: input, camera, picking, gizmo, group edits, undo and the
// overlays, run by the main loop in the editor app mode.
#include <vector>

#include "editor/autosave.h"
#include "editor/gizmo.h"
#include "editor/group_gizmo.h"
#include "editor/undo.h"
#include "game/input.h"

enum Editor_Flags : u64 {
    Needs_Picking_Frame = 1,    // record a picking pass in the next rendered frame
    Handle_Picking = 2,         // a picking result is waiting to be read
    Using_Gizmo = 4,            // the mouse is over a gizmo handle or dragging one
    Mouse_Click_1_Handled = 8,  // the current left click has been consumed
};

// What the main loop tells the editor about the frame.
struct Editor_Frame_Input {
    f32 delta_seconds = 0;
    f32 time_seconds = 0;
    f32 width = 1, height = 1;  // client area in drawable pixels
    bool palette_open = false;
};

struct Editor {
    u64 flags = 0;
    Gizmo gizmo;
    Gizmo_Meshes gizmo_meshes;
    std::vector<Gizmo_Draw> gizmo_draws;  // this frame's handles
    Editor_Frame_Input frame;
    Matrix4 view, projection;
    Ray mouse_ray;
    Vector2 mouse;  // drawable pixels, origin top left
    // A gizmo drag in progress (press to release) is one undo step; these are the
    // records it started from.
    bool drag_recording = false;
    std::vector<Entity_Record> drag_before;
    Group_Pivot group_pivot;  // several groups under one gizmo
    // Shift was down at the click that asked for a pick: the picked group joins or
    // leaves the selection instead of replacing it.
    bool pick_toggles = false;
    bool paste_requested = false;  // Control+V went down this update
    // F8 went down: the program rebuilds and restarts itself after this update.
    bool hot_reload_requested = false;
    Undo_History undo_history;
    Autosave_State autosave;
};

extern Editor& editor;

void editor_update(const std::vector<Input_Event>& events, const Editor_Frame_Input& frame);
void editor_frame();

// Selection by entity index; the primary selection as a live reference or invalid.
void select_only(u64 entity_index);
void clear_selection();
Generic_Entity_Reference primary_selection();
bool is_selected(u64 entity_index);
