/*
 * Keeps the single active tool state and switches between the gizmo, the brush tool and the clip
 * tool. handle_tool_keys reads the frame's keys and switches tools; run_editor_tool checks that
 * the clip target is still valid, draws the grid under the mouse ray, and hands the ray, the left
 * button, whether the click is still free and the grid step to the active tool. A tool is left
 * only through leave_editor_tool, which cancels its work and resets the clip state.
 * editor_tool_name and editor_tool_step give the status line its text.
 */
#include "editor/editor_tools.h"

#include "core/log.h"
#include "core/screen_messages.h"
#include "editor/editor.h"
#include "editor/editor_state.h"

Editor_Tools editor_tools;

namespace {

// True only on the frame the key went down; modifier_down also counts a held key and the exact
// This_Frame state.
bool pressed_this_frame(u32 key) { return input.keyboard.key[key] == (Pressed | This_Frame); }
bool modifier_down(u32 key) { return (input.keyboard.key[key] & Pressed) != 0 || input.keyboard.key[key] == This_Frame; }

bool tool_busy(const Editor_Tools& tools) {
    // The brush tool reports its own busy state; the clip tool is busy once it holds any point.
    if (tools.active == Editor_Tool::Draw_Brush) return brush_tool_busy(tools.brush);
    if (tools.active == Editor_Tool::Clip) return tools.clip.count > 0;
    return false;
}

void cancel_work(Editor_Tools* tools) {
    // Both tools' work is dropped whatever tool is active.
    brush_tool_cancel(&tools->brush);
    if (tools->clip.count) log_message("Clip tool: points cleared");
    tools->clip.count = 0;
}

void switch_to(Editor_Tool tool) {
    // The current tool is left first, so switching from one tool to another drops the first one's
    // work; if the clip check then fails, the gizmo stays active.
    leave_editor_tool();
    if (tool == Editor_Tool::Clip) {
        Generic_Entity_Reference primary = primary_selection();
        // The clip tool needs the primary selection to be a Brush_Entity, which it then keeps as
        // its target.
        if (primary.type != &TYPE_Brush_Entity) {
            display_message("Clip: select a brush first", 3, {1, 0.8f, 0.2f, 1});
            return;
        }
        editor_tools.clip.brush = typed_reference<Brush_Entity>(primary);
    }
    editor_tools.active = tool;
    log_message("Tool: %", editor_tool_name(tool));
}

}  // namespace

void leave_editor_tool() {
    if (editor_tools.active == Editor_Tool::Gizmo) return;
    cancel_work(&editor_tools);
    editor_tools.clip = {};
    editor_tools.active = Editor_Tool::Gizmo;
    log_message("Tool: gizmo");
}

void handle_tool_keys() {
    // The grid keys work before the Control check, so Control with [ or ] still changes the grid.
    if (pressed_this_frame(Key_Oem_4)) change_grid_step(-1);
    if (pressed_this_frame(Key_Oem_6)) change_grid_step(1);
    if (modifier_down(Key_Control)) return;  // Control+C is a command, not the clip tool
    Editor_Tool active = editor_tools.active;
    // The active tool is read once, so B or C pressed while that tool is already on goes back to
    // the gizmo.
    if (pressed_this_frame('B')) switch_to(active == Editor_Tool::Draw_Brush ? Editor_Tool::Gizmo : Editor_Tool::Draw_Brush);
    if (pressed_this_frame('C')) switch_to(active == Editor_Tool::Clip ? Editor_Tool::Gizmo : Editor_Tool::Clip);
    // Any gizmo mode key leaves a tool, so choosing a gizmo always returns to it.
    for (u32 gizmo_key : {'W', 'E', 'T', 'Z'})
        if (pressed_this_frame(gizmo_key)) leave_editor_tool();
    if (editor_tools.active == Editor_Tool::Gizmo) return;
    if (pressed_this_frame(Key_Escape)) {
        // Escape is marked taken whenever a tool is on, whether it cancels work or leaves the
        // tool.
        editor_tools.escape_taken = true;
        if (tool_busy(editor_tools)) cancel_work(&editor_tools);
        else leave_editor_tool();
    }
    if (editor_tools.active == Editor_Tool::Clip && pressed_this_frame(Key_Return)) {
        // Shift picks the half on the camera's side; only a successful cut leaves the tool, so a
        // failed one keeps the points.
        Clip_Keep keep = modifier_down(Key_Shift) ? Clip_Keep::Camera_Side : Clip_Keep::Both;
        if (clip_tool_apply(&editor_tools.clip, keep, editor_state.camera_position)) leave_editor_tool();
    }
}

bool run_editor_tool(bool click_handled) {
    Editor_Tools& tools = editor_tools;
    // The brush being clipped went away (undone, deleted) or another was selected.
    if (tools.active == Editor_Tool::Clip &&
        (!get_entity(tools.clip.brush) || !(primary_selection() == Generic_Entity_Reference(tools.clip.brush))))
        leave_editor_tool();
    f32 step = editor_grid_step();
    Surface_Hit hit;
    // The grid under the mouse is drawn even while the gizmo is active.
    if (surface_under_ray(editor.mouse_ray, &hit)) draw_surface_grid(hit, step);
    u64 left = input.mouse.buttons[0];
    switch (tools.active) {
        // False lets the caller handle the frame with the gizmo.
        case Editor_Tool::Gizmo: return false;
        case Editor_Tool::Draw_Brush:
            // The brush tool returns true when it is finished, which leaves the tool.
            if (brush_tool_frame(&tools.brush, {editor.mouse_ray, left, !click_handled, step})) leave_editor_tool();
            return true;
        case Editor_Tool::Clip: clip_tool_frame(&tools.clip, {editor.mouse_ray, left, !click_handled, step}); return true;
    }
    return false;
}

std::string_view editor_tool_name(Editor_Tool tool) {
    switch (tool) {
        case Editor_Tool::Gizmo: return "";
        case Editor_Tool::Draw_Brush: return "Draw brush";
        case Editor_Tool::Clip: return "Clip";
    }
    return "";
}

std::string_view editor_tool_step(const Editor_Tools& tools) {
    if (tools.active == Editor_Tool::Draw_Brush) {
        switch (tools.brush.stage) {
            case Brush_Tool_Stage::Idle: return "drag on a surface to draw the base on the grid; Escape or B leaves the tool";
            case Brush_Tool_Stage::Base: return "release to finish the base; Escape cancels";
            case Brush_Tool_Stage::Height: return "move the mouse to set the height, click to make the brush; Escape cancels";
        }
    }
    if (tools.active == Editor_Tool::Clip) {
        if (tools.clip.count < 2) return "click two or three points on the brush's faces; Escape or C leaves the tool";
        return "Enter keeps both halves, Shift+Enter the half on the camera's side; a click adds a point; Escape clears them";
    }
    return "";
}
