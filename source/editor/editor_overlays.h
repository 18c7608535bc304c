#pragma once
// The editor's 2-D overlays: the status line, a label for every placed entity
// (clicking one selects it), and wire outlines of selected meshes.
#include <string>
#include <string_view>

#include "core/math.h"
#include "editor/gizmo.h"

constexpr f32 LABEL_TEXT_SIZE = 14;
constexpr f32 LABEL_MAX_DEPTH = 40;
constexpr Color LABEL_HOVERED_COLOR = {0.6f, 0.7f, 1, 1};
constexpr Color LABEL_SELECTED_COLOR = {1, 1, 0.8f, 1};
constexpr Color LABEL_COLOR = {1, 1, 1, 1};

// Where a label for a point goes: screen pixels and its alpha; false when the point
// lies behind the camera, 40 or more deep, or off the screen.
bool label_placement(const Matrix4& view_projection, Vector3 point, f32 width, f32 height, Vector2* at, f32* alpha);

// What the status line knows of the editor's frame.
struct Editor_Status {
    Gizmo_Mode mode = Gizmo_Mode::Translate;
    Gizmo_Space space = Gizmo_Space::Global;
    bool flying = false;         // the right button is held
    bool has_selection = false;
    bool has_transform = false;  // the primary selection has one: the gizmo shows
    bool is_brush = false;       // the primary selection is a Brush_Entity
    bool dragging = false;       // a handle is held
    std::string_view tool;       // a tool that is on instead of the gizmo, and its next step
    std::string_view tool_step;
    f32 grid_step = 0;           // shown when known
};
// The current tool by the name the key map gives it ("Move", "Rotate", "Faces", "Planes").
std::string_view gizmo_tool_name(Gizmo_Mode mode);
// "MODE | SPACE | TOOL: its next step", for example "Translate | Global | Move: drag
// an arrow to move the selection; W/E/T/Z choose the gizmo, U the axes", then the
// grid step (" | Grid 0.25 m").
std::string editor_status_text(const Editor_Status& status);
void draw_status_line(const Editor_Status& status, f32 height);
void draw_selection_outlines();
void draw_entity_labels();
