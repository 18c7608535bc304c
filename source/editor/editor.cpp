/*
 * Runs the editor each frame in two passes. editor_update handles keys (save, duplicate, copy,
 * paste, delete, undo, gizmo modes), moves the camera and builds the matrices and the mouse ray.
 * editor_frame then draws, reads a pending pick, and gives the left button to the active tool or
 * else to the gizmo, requesting a picking frame for clicks nothing else used. The selection is a
 * list of entity indices plus a primary index in editor_state. Undo, redo and delete go through
 * after_drag so they never land inside a running gizmo drag.
 */
#include "editor/editor.h"

#include "core/log.h"
#include "core/screen_messages.h"
#include "platform/clipboard.h"
#include "editor/autosave.h"
#include "editor/drag_guard.h"
#include "editor/editor_camera.h"
#include "editor/editor_overlays.h"
#include "editor/editor_state.h"
#include "editor/editor_tools.h"
#include "editor/entity_groups.h"
#include "editor/grid.h"
#include "editor/group_text.h"
#include "editor/picking.h"
#include "editor/selection_groups.h"
#include "editor/level_files.h"
#include "render/render_commands.h"
#include "render/screen_drawing.h"

// Never destroyed: a drag's records own arrays that no destructor frees.
Editor& editor = *new Editor;

namespace {

// True only on the frame the key went down. A key held from earlier frames lacks This_Frame.
bool pressed_this_frame(u32 key) { return input.keyboard.key[key] == (Pressed | This_Frame); }
bool held(u32 key) { return (input.keyboard.key[key] & Pressed) != 0; }
// A modifier counts when it was down at any moment of this update: a slow frame
// can take in Control's press, the letter and Control's release all at once.
bool modifier_held(u32 key) { return held(key) || input.keyboard.key[key] == This_Frame; }

// The transform of the primary selection, found through transform_reference_of.
Entity_Reference<Transform> primary_transform() { return transform_reference_of(primary_selection()); }

// Every selected group is copied in place, as one step; the selection stays on the sources.
void duplicate_selection() {
    std::vector<Generic_Entity_Reference> made;
    // New entities are gathered across all groups, so the whole duplicate is one undo step.
    // Undoing it deletes them as not-live records.
    for (Entity_Reference<Transform> root : selected_group_roots()) duplicate_entity_group(root, &made);
    if (!made.empty()) record_edit("duplicate", not_live_records(made));
}

void delete_selection() {
    std::vector<Entity_Reference<Transform>> roots = selected_group_roots();
    std::vector<Generic_Entity_Reference> members;
    // Every member of every selected group is captured before anything is deleted, so undo can
    // bring all of them back.
    for (Entity_Reference<Transform> root : roots)
        for (const Generic_Entity_Reference& member : entity_group_members(root)) members.push_back(member);
    std::vector<Entity_Record> before = capture_entity_records(members);
    for (Entity_Reference<Transform> root : roots) delete_entity_group(root);
    record_edit("delete", std::move(before));
    // The selection is cleared, because the indices it holds now name deleted entities.
    clear_selection();
}

void copy_selection() {
    std::vector<Entity_Reference<Transform>> roots = selected_group_roots();
    u64 entities = 0;
    std::string text = write_groups_text(roots, &entities);
    // Nothing is reported if the groups hold no entities or the clipboard refuses the text.
    if (entities == 0 || !set_clipboard_text(text)) return;
    log_message("Copied % entities in % groups to the clipboard", entities, roots.size());
    display_message(format("Copied % groups", roots.size()), 2, {1, 1, 1, 1});
}

// Where pasted groups land: the surface under the cursor (a brush, else the ground), else a little ahead of the camera.
Vector3 paste_target() {
    Surface_Hit surface;
    // If no surface is under the ray, the target falls 10 units along the mouse ray from its
    // origin.
    return surface_under_ray(editor.mouse_ray, &surface) ? surface.position : editor.mouse_ray.origin + editor.mouse_ray.direction * 10;
}

void paste_clipboard() {
    std::string text;
    Pasted_Groups pasted;
    // This reason stays unless paste_groups_text replaces it with its own. It is what is shown
    // when the clipboard cannot be read.
    std::string why = "the clipboard is empty";
    if (!get_clipboard_text(&text) || !paste_groups_text(text, paste_target(), editor_grid_step(), &pasted, &why)) {
        log_message("Nothing pasted: %", why);
        display_message(format("Nothing pasted: %", why), 3, {1, 0.6f, 0.4f, 1});
        return;
    }
    record_edit("paste", not_live_records(pasted.made));
    // The pasted groups become the selection, in one pass however many there are.
    clear_selection();
    for (const Generic_Entity_Reference& representative : pasted.representatives)
        array_add(&editor_state.selected_entities, representative.id);
    // The last pasted group becomes primary, so the gizmo sits on it.
    if (!pasted.representatives.empty()) editor_state.primary_selected_entity = pasted.representatives.back().id;
    log_message("Pasted % entities in % groups", pasted.made.size(), pasted.roots.size());
}

void undo_edit() { undo_step(); }
void redo_edit() { redo_step(); }

void handle_edit_keys() {
    bool control = modifier_held(Key_Control);
    // The autosave is told about the save only when save_level succeeds.
    if (control && pressed_this_frame('S') && save_level()) autosave_level_saved();
    bool selection = editor_state.selected_entities.count > 0;
    if (control && pressed_this_frame('D') && selection) duplicate_selection();
    if (control && pressed_this_frame('C') && selection) copy_selection();
    // Pasted where the cursor is now: after this frame's mouse ray.
    editor.paste_requested = control && pressed_this_frame('V');
    if (pressed_this_frame(Key_Delete) && selection) after_drag(delete_selection);
    // Shift turns Control+Z into redo. Like delete, these wait for a running drag to end.
    if (control && pressed_this_frame('Z')) after_drag(modifier_held(Key_Shift) ? redo_edit : undo_edit);
    if (control && pressed_this_frame('Y')) after_drag(redo_edit);
}

void handle_gizmo_keys() {
    // With Control held these letters are edit commands (Control+Z), not modes.
    if (modifier_held(Key_Control)) return;
    Gizmo& gizmo = editor.gizmo;
    if (pressed_this_frame('W')) gizmo.mode = Gizmo_Mode::Translate;
    if (pressed_this_frame('E')) gizmo.mode = Gizmo_Mode::Rotate;
    if (pressed_this_frame('T')) gizmo.mode = Gizmo_Mode::Brush;
    // Z sets a mode only without Control, because the early return leaves Control+Z to
    // handle_edit_keys.
    if (pressed_this_frame('Z')) gizmo.mode = Gizmo_Mode::Brush_Planes;
    if (pressed_this_frame('U')) gizmo.space = gizmo.space == Gizmo_Space::Global ? Gizmo_Space::Local : Gizmo_Space::Global;
}

Editor_Status status_of_frame(bool flying) {
    Editor_Status status;
    status.mode = editor.gizmo.mode;
    status.space = editor.gizmo.space;
    status.flying = flying;
    Generic_Entity_Reference primary = primary_selection();
    status.has_selection = get_entity(primary) != nullptr;
    status.has_transform = get_entity(primary_transform()) != nullptr;
    status.is_brush = primary.type == &TYPE_Brush_Entity;
    // Matches the gizmo half of drag_running, leaving out the recording flag.
    status.dragging = editor.gizmo.active_axes != 0 || editor.gizmo.dragged_plane >= 0;
    status.tool = editor_tool_name(editor_tools.active);
    status.tool_step = editor_tool_step(editor_tools);
    status.grid_step = editor_grid_step();
    return status;
}

void read_pick() {
    // The flag is cleared first, so each picking frame is read exactly once.
    editor.flags &= ~u64(Handle_Picking);
    u64 id = read_picked_id(&vulkan_context);
    if (editor.pick_toggles) {
        // An id of zero means nothing was hit. Any other id is the entity index plus one.
        if (id != 0) toggle_group_in_selection(id - 1);
        // In Shift mode the click is consumed even when it hits nothing, so the selection is never
        // cleared.
        editor.flags |= Mouse_Click_1_Handled;
        return;
    }
    // A plain click replaces the selection. A click on empty space just clears it and leaves the
    // click free.
    clear_selection();
    if (id != 0) {
        select_only(id - 1);
        editor.flags |= Mouse_Click_1_Handled;
    }
}

// The gizmo, with a drag from press to release (or a plane appended) kept as one undo step.
bool run_gizmo() {
    // The guard runs first, so a drag that lost its button or selection is closed before this
    // frame captures a new before state.
    guard_drag(input.mouse.buttons[0]);
    Generic_Entity_Reference primary = primary_selection();
    bool left_pressed = input.mouse.buttons[0] == (Pressed | This_Frame);
    bool space = pressed_this_frame(Key_Space);
    std::vector<Entity_Reference<Transform>> roots = selected_group_roots();
    // Group handling applies only to move and rotate with more than one selected group. Other
    // modes act on the primary entity alone.
    bool as_groups = roots.size() > 1 && (editor.gizmo.mode == Gizmo_Mode::Translate || editor.gizmo.mode == Gizmo_Mode::Rotate);
    std::vector<Entity_Record> before;
    // The before state is captured on a press or Space, when a drag or an added plane can begin,
    // but not while a drag is already being recorded.
    if (get_entity(primary) && !editor.drag_recording && (left_pressed || space)) {
        std::vector<Generic_Entity_Reference> touched = {primary, primary_transform()};
        if (as_groups) touched.insert(touched.end(), roots.begin(), roots.end());
        before = capture_entity_records(touched);
    }
    Gizmo_Input in;
    in.ray = editor.mouse_ray;
    in.camera_position = editor_state.camera_position;
    in.camera_forward = editor_camera_forward(editor_state);
    in.left_button = input.mouse.buttons[0];
    in.control_held = held(Key_Control);
    in.space_pressed = space;
    bool click_handled = (editor.flags & Mouse_Click_1_Handled) != 0;
    const Transform* primary_place = get_entity(primary_transform());
    Gizmo_Result result = as_groups && primary_place
                              ? group_gizmo_update(&editor.gizmo, &editor.group_pivot, roots, primary_place->rotation, in, click_handled)
                              : gizmo_update(&editor.gizmo, get_entity(primary) ? primary : Generic_Entity_Reference{}, in, click_handled);
    if (result.using_gizmo) editor.flags |= Using_Gizmo;
    if (result.click_handled) editor.flags |= Mouse_Click_1_Handled;
    // When the gizmo starts dragging, the captured records are held until the drag ends, so press
    // to release becomes one undo step.
    if (result.dragging && !editor.drag_recording && !before.empty()) {
        editor.drag_recording = true;
        editor.drag_before = std::move(before);
        log_message("Gizmo drag started");
    } else if (!before.empty()) {
        record_edit("add plane", std::move(before));  // nothing changed unless a plane was added
    }
    // The drag is recorded as soon as the gizmo stops reporting it, without waiting for
    // guard_drag.
    if (editor.drag_recording && !result.dragging) {
        editor.drag_recording = false;
        record_edit("gizmo drag", std::move(editor.drag_before));
        editor.drag_before.clear();
    }
    gizmo_draw_list(editor.gizmo, get_entity(primary) ? primary : Generic_Entity_Reference{}, editor_state.camera_position,
                    editor.gizmo_meshes, &editor.gizmo_draws);
    // The return value tells editor_frame whether a click on empty space may start picking.
    return !result.hidden;
}

}  // namespace

void select_only(u64 entity_index) {
    // Resetting the count reuses the array storage instead of freeing it.
    editor_state.selected_entities.count = 0;
    array_add(&editor_state.selected_entities, entity_index);
    editor_state.primary_selected_entity = entity_index;
    Generic_Entity_Reference entity = entity_at_index(entity_index);
    log_message("Selected % %", entity.type ? entity.type->name : std::string_view("nothing"), entity_index);
}

void clear_selection() {
    editor_state.selected_entities.count = 0;
    // Primary is set to zero, but primary_selection checks the count first, so that value is never
    // read as an entity.
    editor_state.primary_selected_entity = 0;
}

Generic_Entity_Reference primary_selection() {
    if (editor_state.selected_entities.count == 0) return {};
    return entity_at_index(editor_state.primary_selected_entity);
}

bool is_selected(u64 entity_index) {
    for (u64 index : std::span(editor_state.selected_entities.data, size_t(editor_state.selected_entities.count)))
        if (index == entity_index) return true;
    return false;
}

void editor_update(const std::vector<Input_Event>& events, const Editor_Frame_Input& frame) {
    editor.frame = frame;
    // Clearing the flag at the start means a click consumed in one frame does not carry over to
    // the next.
    editor.flags &= ~u64(Mouse_Click_1_Handled);
    editor.gizmo_draws.clear();
    // While the palette is open nothing else runs: no autosave check, keys, camera or mouse ray.
    if (frame.palette_open) return;
    autosave_check_level(frame.time_seconds);
    apply_mouse_wheel(&editor_state, events);
    // The hot-reload request returns at once, skipping this frame's keys and camera.
    if (pressed_this_frame(Key_F8)) {
        editor.hot_reload_requested = true;
        return;
    }
    handle_edit_keys();
    Camera_Motion motion;
    // Holding the right mouse button flies the camera. Gizmo and tool keys are ignored while
    // flying, because the letters drive the camera.
    bool flying = (input.mouse.buttons[1] & Pressed) != 0;
    if (flying) motion = camera_look_and_movement(&editor_state, input.keyboard, input.mouse.delta);
    else {
        handle_gizmo_keys();
        handle_tool_keys();
    }
    draw_status_line(status_of_frame(flying), frame.height);
    update_editor_camera(&editor_state, motion, frame.delta_seconds);

    editor.view = editor_view_matrix(editor_state);
    editor.projection = editor_projection_matrix(editor_state, frame.width / frame.height);
    render_commands.camera_world.view_matrix = editor.view;
    render_commands.camera_world.projection_matrix = editor.projection;
    editor.mouse = input.mouse.absolute;
    // The ray uses this frame's camera, so every later user sees the current cursor, including the
    // deferred paste.
    editor.mouse_ray = camera_ray(editor.view, editor.projection, pixels_to_ndc(editor.mouse, frame.width, frame.height));
    if (editor.paste_requested) paste_clipboard();
    editor.paste_requested = false;
}

void editor_frame() {
    submit_entities(0);
    draw_selection_outlines();
    draw_display_messages(editor.frame.time_seconds, editor.frame.height);
    // A pick requested by Needs_Picking_Frame is read here once Handle_Picking is set.
    if (editor.flags & Handle_Picking) read_pick();
    draw_entity_labels();
    // Cleared before the tool and gizmo run, so only this frame's gizmo use can set it again.
    editor.flags &= ~u64(Using_Gizmo);
    // A tool on takes the left button: no gizmo and no picking.
    bool tool_on = run_editor_tool((editor.flags & Mouse_Click_1_Handled) != 0);
    bool has_transform = !tool_on && run_gizmo();
    bool left_pressed = input.mouse.buttons[0] == (Pressed | This_Frame);
    // Picking is requested only when no tool is on, the gizmo is not hidden, and neither the gizmo
    // nor a pick used the press.
    if (has_transform && !(editor.flags & (Using_Gizmo | Mouse_Click_1_Handled)) && left_pressed) {
        editor.flags |= Needs_Picking_Frame;
        // Shift at the moment of the click decides whether read_pick toggles the group or replaces
        // the selection.
        editor.pick_toggles = modifier_held(Key_Shift);
    }
    autosave_tick(editor.frame.time_seconds);
}
