/*
 * Draws the editor's screen overlays and handles clicks on labels. The status line text is built
 * from an Editor_Status: a flying hint, or the active tool's name and step, or a next step chosen
 * from the selection and gizmo mode. Labels are boxed type names drawn at each distinct transform
 * that some entity references; label_placement projects the transform's position, hides it off
 * screen or too deep, and fades it with depth. A click on a label changes the selection and sets
 * Mouse_Click_1_Handled in editor.flags. Selected meshes are drawn again with the unlit line
 * pipeline as outlines.
 */
#include "editor/editor_overlays.h"

#include <unordered_set>

#include "assets/asset_registry.h"
#include "assets/sprite.h"
#include "core/strings.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/selection_groups.h"
#include "editor/world_lines.h"
#include "editor/editor_tools.h"
#include "editor/entity_groups.h"
#include "render/render_commands.h"
#include "render/screen_drawing.h"

namespace {

// Space on each side of the label text inside its box.
constexpr f32 LABEL_PADDING = 8;

// 14-pixel text in the screen camera; its width, or 0 when nothing was drawn.
f32 draw_small_text(std::string_view text, Vector2 at, Color color) {
    GPU_Shaped_Text shaped;
    // When shaping fails nothing is scheduled and the width is 0.
    if (!build_shaped_text(text_shaping.default_font, text, LABEL_TEXT_SIZE, &shaped)) return 0;
    shaped.position = at;
    schedule_shaped_text(&render_commands.camera_screen, shaped, at, color);
    return shaped.size.x;
}

// Labels show type names, so a frame shapes each name once and draws its glyph
// buffer wherever the name appears.
struct Shaped_Names {
    std::vector<std::pair<std::string_view, GPU_Shaped_Text>> shaped;
    // Linear search over this frame's names; a name that failed to shape is cached too, so it is
    // not shaped again. A returned pointer stays valid only until the next find that adds a name,
    // because push_back may reallocate the vector.
    const GPU_Shaped_Text* find(std::string_view name) {
        for (auto& [known, text] : shaped)
            if (known == name) return text.vertex_count ? &text : nullptr;
        GPU_Shaped_Text text;
        build_shaped_text(text_shaping.default_font, name, LABEL_TEXT_SIZE, &text);
        // The key is a string_view, so the name's characters must outlive this Shaped_Names.
        shaped.push_back({name, text});
        return text.vertex_count ? &shaped.back().second : nullptr;
    }
};

}  // namespace

bool label_placement(const Matrix4& view_projection, Vector3 point, f32 width, f32 height, Vector2* at, f32* alpha) {
    Vector4 clip = view_projection * Vector4{point.x, point.y, point.z, 1};
    // Clip w must be positive, which rejects points behind the eye, and clip z must not pass
    // LABEL_MAX_DEPTH; the negated test also rejects NaN values.
    if (!(clip.z <= LABEL_MAX_DEPTH && clip.w > 0)) return false;
    Vector2 pixels = clip_to_pixels(clip, width, height);
    if (!(pixels.x > 0 && pixels.x < width && pixels.y > 0 && pixels.y < height)) return false;
    // The fade is squared: clip z 20 gives fade 0.5 and alpha 0.25, clip z 0 gives alpha 1.
    f32 fade = 1 - clamp(clip.z / LABEL_MAX_DEPTH, 0, 1);
    *at = pixels;
    *alpha = fade * fade;
    return true;
}

std::string_view gizmo_tool_name(Gizmo_Mode mode) {
    switch (mode) {
        case Gizmo_Mode::Translate: return "Move";
        case Gizmo_Mode::Rotate: return "Rotate";
        case Gizmo_Mode::Brush: return "Faces";
        case Gizmo_Mode::Brush_Planes: return "Planes";
    }
    // Reached only for a value outside the enum.
    return "";
}

namespace {

// The tool's next step from where the user stands.
std::string_view next_step(const Editor_Status& s) {
    // The checks run in order: flying, then no selection, then no transform, then a brush tool
    // without a brush, and only then the gizmo mode.
    if (s.flying) return "W A S D fly, E / Q up and down, Shift faster, the wheel sets the speed; let go of the right button to edit";
    if (!s.has_selection) return "click an entity or its label to select it; hold F2 for the keys";
    if (!s.has_transform) return "the selection has no transform to edit; click another entity";
    bool brush_tool = s.mode == Gizmo_Mode::Brush || s.mode == Gizmo_Mode::Brush_Planes;
    if (brush_tool && !s.is_brush) return "select a brush to shape it; W/E choose the move or rotate gizmo";
    switch (s.mode) {
        case Gizmo_Mode::Translate:
            return s.dragging ? "release to drop the selection (Control held: off the 0.25 grid); Control+Z undoes"
                              : "drag an arrow to move the selection; E/T/Z choose the gizmo, U the axes";
        case Gizmo_Mode::Rotate:
            return s.dragging ? "release to leave it turned (Control held: no 9 degree steps); Control+Z undoes"
                              : "drag a ring to turn the selection; W/T/Z choose the gizmo, U the axes";
        case Gizmo_Mode::Brush:
            return s.dragging ? "release to leave the face there (Control held: off the grid); Control+Z undoes"
                              : "drag a face's cube to push or pull that face; W/E/Z choose the gizmo";
        case Gizmo_Mode::Brush_Planes:
            return s.dragging ? "release to leave the plane there; Control+Z undoes"
                              : "drag a face's middle to move its plane, Space adds a plane at the camera; W/E/T choose the gizmo";
    }
    return "";
}

}  // namespace

std::string editor_status_text(const Editor_Status& status) {
    // A tool's own name and step replace the gizmo's text only while the camera is not flying.
    bool tool = !status.flying && !status.tool.empty();
    std::string_view name = status.flying ? std::string_view("Fly") : tool ? status.tool : gizmo_tool_name(status.mode);
    std::string text = format("% | % | %: %", gizmo_mode_name(status.mode), gizmo_space_name(status.space), name,
                              tool ? status.tool_step : next_step(status));
    // The grid suffix appears only for a positive step.
    if (status.grid_step > 0) text += format(" | Grid % m", status.grid_step);
    return text;
}

void draw_status_line(const Editor_Status& status, f32 height) {
    // The text is anchored 4 pixels from the left edge and 4 pixels up from the bottom edge.
    draw_small_text(editor_status_text(status), {4, height - 4}, {1, 1, 1, 1});
}

void draw_selection_outlines() {
    Generic_Asset pipeline = find_asset("pipeline:unlit_color_line");
    // Only selected Mesh_Entity records whose transform still resolves get an outline.
    for (u64 index : std::span(editor_state.selected_entities.data, size_t(editor_state.selected_entities.count))) {
        Generic_Entity_Reference entity = entity_at_index(index);
        if (entity.type != &TYPE_Mesh_Entity) continue;
        const Mesh_Entity* mesh = static_cast<const Mesh_Entity*>(get_entity(entity));
        const Transform* transform = get_entity(mesh->transform);
        if (!transform) continue;
        // The model matrix is translation times rotation, so the outline follows the transform's
        // position and rotation but not any scale.
        schedule_mesh_pipeline(matrix_translation(transform->position) * matrix_rotation(transform->rotation), mesh->mesh, pipeline);
    }
}

void draw_entity_labels() {
    Matrix4 view_projection = editor.projection * editor.view;
    f32 width = editor.frame.width, height = editor.frame.height;
    // A tool that is on takes the click even over a label.
    bool click = input.mouse.buttons[0] == (Pressed | This_Frame) && editor_tools.active == Editor_Tool::Gizmo;
    std::unordered_set<u64> labelled_transforms;
    Shaped_Names names;
    const Sprite* box = get_asset(&sprite_storage, find_asset("uibox"));
    // Transform and Mesh_Entity records themselves are skipped, as are empty or typeless slots.
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        const Slot& slot = world.slots[id];
        if (!slot.occupied || !slot.data.type || slot.data.type == &TYPE_Transform || slot.data.type == &TYPE_Mesh_Entity) continue;
        Generic_Entity_Reference entity{slot.data.type, id, slot.gen};
        Entity_Reference<Transform> reference = transform_reference_of(entity);
        const Transform* transform = get_entity(reference);
        // Several entities on one transform share a single label: the first by slot order wins,
        // because insert reports false for a transform already labelled.
        if (!transform || !labelled_transforms.insert(reference.id).second) continue;
        Vector2 at;
        f32 alpha = 0;
        if (!label_placement(view_projection, transform->position, width, height, &at, &alpha)) continue;
        const GPU_Shaped_Text* text = names.find(slot.data.type->name);
        if (!text) continue;
        f32 text_size = text->size.x;
        // The box starts 8 pixels left of the anchor and 14 pixels above it; for text 60 pixels
        // wide it is 76 by 19.6 pixels.
        Vector2 top_left{at.x - LABEL_PADDING, at.y - LABEL_TEXT_SIZE};
        Vector2 size{text_size + 2 * LABEL_PADDING, LABEL_TEXT_SIZE * 1.4f};
        // The hit test includes the box's left and top edges and excludes its right and bottom
        // edges.
        bool hovered = editor.mouse.x >= top_left.x && editor.mouse.x < top_left.x + size.x && editor.mouse.y >= top_left.y &&
                       editor.mouse.y < top_left.y + size.y;
        Color color = is_selected(id) ? LABEL_SELECTED_COLOR : LABEL_COLOR;
        if (hovered) {
            color = LABEL_HOVERED_COLOR;
            if (click) {
                bool empty = editor_state.selected_entities.count == 0;
                // Shift is tested the same way as modifier_down in editor_tools: held, or in the
                // exact This_Frame state.
                bool shift = (input.keyboard.key[Key_Shift] & Pressed) || input.keyboard.key[Key_Shift] == This_Frame;
                if (shift) {
                    toggle_group_in_selection(id);
                    editor.flags |= Mouse_Click_1_Handled;
                } else if (empty || editor_state.primary_selected_entity == id) {
                    select_only(id);
                    editor.flags |= Mouse_Click_1_Handled;
                } else {
                    continue;  // another entity is selected: the click changes nothing and hides this label
                }
            }
        }
        // The depth fade applies to the text, and the box background gets 0.6 of the same alpha.
        color.a = alpha;
        add_sprite_rectangle(&current_sprite_batch, box, top_left, size, {0, 0, 0, 0.6f * alpha});
        schedule_shaped_text(&render_commands.camera_screen, *text, at, color);
    }
}
