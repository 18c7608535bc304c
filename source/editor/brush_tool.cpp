/*
 * Draws a box brush in three stages, with brush_tool_frame called once per frame. A click on a
 * surface fixes the plane axes and the first corner, and dragging moves the opposite corner over
 * that plane. Releasing switches to the height, which follows the mouse along the normal, and a
 * second click builds the box as a Transform and a Brush_Entity recorded as one edit.
 * brush_tool_box turns the corners and height into the placed box that both the outline and the
 * new entity use.
 */
#include "editor/brush_tool.h"

#include <cmath>

#include "core/log.h"
#include "editor/editor.h"
#include "editor/undo.h"
#include "editor/world_lines.h"
#include "entity/brush_raycast.h"

namespace {

constexpr Color OUTLINE_COLOR = {1, 0.85f, 0.3f, 1};
constexpr Color NEW_BRUSH_COLOR = {0.5f, 0.5f, 1, 1};

// Where the mouse ray passes the line through the far corner along the normal,
// in steps of the grid; at least one step off the surface.
f32 height_at_mouse(const Brush_Tool& tool, Ray ray, f32 step) {
    Vector3 from = tool.end - ray.origin;
    f32 b = dot(tool.axes.normal, ray.direction);
    f32 denominator = 1 - b * b;
    if (denominator < 1e-4f) return tool.height;  // looking along the normal: the height stays
    // Finds the closest approach of the ray and the line end + s·normal, solved for s. Both
    // directions are taken as unit length.
    f32 s = (b * dot(ray.direction, from) - dot(tool.axes.normal, from)) / denominator;
    f32 height = snap_to_step(s, step);
    // A height that snaps below one step becomes one step on s's side: with step 1, s = -0.3 gives
    // -1.
    if (std::fabs(height) < step) height = s < 0 ? -step : step;
    return height;
}

// A rectangle that a click without a drag leaves flat gets one step each way.
void widen_flat_sides(Brush_Tool* tool, f32 step) {
    Vector3 across = tool->end - tool->start;
    // A side under half a step along u or w is pushed out by one step, so a click with no drag
    // gives a base one step by one step.
    if (std::fabs(dot(across, tool->axes.u)) < step / 2) tool->end += tool->axes.u * step;
    if (std::fabs(dot(across, tool->axes.w)) < step / 2) tool->end += tool->axes.w * step;
}

void draw_box_outline(const Drawn_Box& box) {
    Matrix4 m = matrix_translation(box.transform.position) * matrix_rotation(box.transform.rotation);
    auto corner = [&](int i) {
        // Bits 0, 1 and 2 of i pick the far side on x, y and z.
        return transform_point(m, {i & 1 ? box.size.x : 0, i & 2 ? box.size.y : 0, i & 4 ? box.size.z : 0});
    };
    for (int i = 0; i < 8; i += 1)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) draw_world_line(corner(i), corner(i | bit), 2, OUTLINE_COLOR);
}

}  // namespace

Quaternion rotation_from_axes(Vector3 x, Vector3 y, Vector3 z) {
    // The matrix with columns x, y, z, read as a quaternion by its largest term.
    f32 trace = x.x + y.y + z.z;
    Quaternion q;
    if (trace > 0) {
        f32 s = std::sqrt(trace + 1) * 2;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
    } else if (x.x > y.y && x.x > z.z) {
        f32 s = std::sqrt(1 + x.x - y.y - z.z) * 2;
        q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (y.y > z.z) {
        f32 s = std::sqrt(1 + y.y - x.x - z.z) * 2;
        q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        f32 s = std::sqrt(1 + z.z - x.x - y.y) * 2;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
    }
    return normalize(q);
}

Brush make_sized_box_brush(Vector3 size) {
    Vector3 h = size * 0.5f;
    Brush brush;
    const Plane planes[6] = {
        {{size.x, h.y, h.z}, {-1, 0, 0}}, {{0, h.y, h.z}, {1, 0, 0}},  {{h.x, size.y, h.z}, {0, -1, 0}},
        {{h.x, 0, h.z}, {0, 1, 0}},       {{h.x, h.y, size.z}, {0, 0, -1}}, {{h.x, h.y, 0}, {0, 0, 1}},
    };
    for (const Plane& p : planes) {
        array_add(&brush.planes, p);
        array_add(&brush.colors, NEW_BRUSH_COLOR);
    }
    return brush;
}

Drawn_Box brush_tool_box(const Brush_Tool& tool) {
    const Plane_Axes& axes = tool.axes;
    f32 a0 = dot(tool.start, axes.u), a1 = dot(tool.end, axes.u);
    f32 b0 = dot(tool.start, axes.w), b1 = dot(tool.end, axes.w);
    f32 surface = dot(tool.start, axes.normal);
    // A negative height puts the box below the surface: surface 5 and height -2 give a bottom at 3
    // and a size of 2 along the normal.
    f32 low = surface + std::fmin(0.0f, tool.height);
    Drawn_Box box;
    box.transform.position = axes.u * std::fmin(a0, a1) + axes.w * std::fmin(b0, b1) + axes.normal * low;
    // Local x, y and z map to u, the normal and w, so size.y is the height. The axes are taken as
    // orthonormal.
    box.transform.rotation = rotation_from_axes(axes.u, axes.normal, axes.w);
    box.size = {std::fabs(a1 - a0), std::fabs(tool.height), std::fabs(b1 - b0)};
    return box;
}

Entity_Reference<Brush_Entity> create_box_brush_entity(const Drawn_Box& box, std::string_view edit_name) {
    Entity_Reference<Transform> transform = create_entity<Transform>();
    Entity_Reference<Brush_Entity> brush = create_entity<Brush_Entity>();
    Transform* placed = get_entity(transform);
    Brush_Entity* made = get_entity(brush);
    // If either entity is missing, the call returns an empty reference and records nothing.
    if (!placed || !made) return {};
    *placed = box.transform;
    made->transform = transform;
    made->brush = make_sized_box_brush(box.size);
    Generic_Entity_Reference created[2] = {brush, transform};
    // Both entities go into one edit, so an undo removes the brush and its transform together.
    record_edit(edit_name, not_live_records(created));
    invalidate_brush_queries();
    select_only(brush.id);
    log_message("Made a box brush % x % x % at % % %", box.size.x, box.size.y, box.size.z, box.transform.position.x,
                box.transform.position.y, box.transform.position.z);
    return brush;
}

bool brush_tool_busy(const Brush_Tool& tool) { return tool.stage != Brush_Tool_Stage::Idle; }

void brush_tool_cancel(Brush_Tool* tool) {
    if (brush_tool_busy(*tool)) log_message("Brush tool: drawing cancelled");
    *tool = {};
}

bool brush_tool_frame(Brush_Tool* tool, const Brush_Tool_Input& in) {
    bool held = (in.left_button & Pressed) != 0;
    // A click counts only on the frame the press begins and only when click_free is set. held
    // covers every frame the button is down.
    bool clicked = in.left_button == (Pressed | This_Frame) && in.click_free;
    switch (tool->stage) {
        case Brush_Tool_Stage::Idle: {
            Surface_Hit hit;
            // Nothing is drawn until a click finds a surface.
            if (!clicked || !surface_under_ray(in.ray, &hit)) return false;
            tool->axes = plane_axes(hit.normal);
            tool->start = tool->end = snap_on_plane(hit.position, tool->axes, in.step);
            tool->height = 0;
            tool->stage = Brush_Tool_Stage::Base;
            log_message("Brush tool: rectangle started");
            break;
        }
        case Brush_Tool_Stage::Base: {
            Vector3 at;
            if (ray_meets_plane(in.ray, tool->start, tool->axes.normal, &at)) {
                Vector3 snapped = snap_on_plane(at, tool->axes, in.step);
                // The snapped point is moved back along the normal onto the start's plane, so the
                // base stays flat.
                tool->end = snapped + tool->axes.normal * dot(tool->start - snapped, tool->axes.normal);
            }
            if (!held) {
                widen_flat_sides(tool, in.step);
                tool->height = in.step;
                tool->stage = Brush_Tool_Stage::Height;
                log_message("Brush tool: rectangle drawn, the mouse sets the height");
            }
            break;
        }
        case Brush_Tool_Stage::Height: {
            tool->height = height_at_mouse(*tool, in.ray, in.step);
            if (clicked) {
                Drawn_Box box = brush_tool_box(*tool);
                *tool = {};
                return get_entity(create_box_brush_entity(box, "draw brush")) != nullptr;
            }
            break;
        }
    }
    // The outline is drawn on every frame the tool is busy, including the frame that starts it.
    draw_box_outline(brush_tool_box(*tool));
    return false;
}
