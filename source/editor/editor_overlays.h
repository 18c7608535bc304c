#pragma once
// The editor's 2-D overlays: the status line, a label for every placed entity
// (clicking one selects it), and wire outlines of selected meshes.
#include <string_view>

#include "core/math.h"

constexpr f32 LABEL_TEXT_SIZE = 14;
constexpr f32 LABEL_MAX_DEPTH = 40;
constexpr Color LABEL_HOVERED_COLOR = {0.6f, 0.7f, 1, 1};
constexpr Color LABEL_SELECTED_COLOR = {1, 1, 0.8f, 1};
constexpr Color LABEL_COLOR = {1, 1, 1, 1};

// Where a label for a point goes: screen pixels and its alpha; false when the point
// lies behind the camera, 40 or more deep, or off the screen.
bool label_placement(const Matrix4& view_projection, Vector3 point, f32 width, f32 height, Vector2* at, f32* alpha);

void draw_status_line(std::string_view mode, std::string_view space, f32 height);
void draw_selection_outlines();
void draw_entity_labels();
