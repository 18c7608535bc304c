#pragma once
// The editor's tools beside the gizmo: the brush tool (B) and the clip tool (C),
// with the snap grid ([ and ]) drawn on the surface under the mouse. A tool takes
// the left button from the gizmo and the picking while it is on.
#include <string_view>

#include "editor/brush_tool.h"
#include "editor/clip_tool.h"

enum class Editor_Tool : u8 { Gizmo, Draw_Brush, Clip };

struct Editor_Tools {
    Editor_Tool active = Editor_Tool::Gizmo;
    Brush_Tool brush;
    Clip_Tool clip;
    // This frame's Escape went to a tool: the palette must not open on it too.
    bool escape_taken = false;
};

extern Editor_Tools editor_tools;

// The tool keys of a frame in which the camera does not fly: B and C switch a
// tool on and off, a gizmo key leaves it, Escape cancels its work (or leaves it),
// Enter and Shift+Enter cut, [ and ] halve and double the grid.
void handle_tool_keys();
// Runs the tool and draws the grid under the mouse; true while a tool is on.
bool run_editor_tool(bool click_handled);
// Leaves the tool, dropping its work.
void leave_editor_tool();
// "Draw brush" or "Clip" and its next step; empty for the gizmo.
std::string_view editor_tool_name(Editor_Tool tool);
std::string_view editor_tool_step(const Editor_Tools& tools);
