/*
 * Runs the editor's transform gizmo for one frame. gizmo_update finds the primary selection's
 * Transform and hands it to gizmo_update_transform, which refreshes the gizmo's position, matrix
 * and distance-based scale, then dispatches to the arrow, ring or brush-face routine for the mode.
 * While no drag runs and the click is still free, each routine first hover-tests its handles
 * against the mouse ray. It then starts, continues or ends a drag from the left-button state and
 * writes the Transform or brush planes directly. Drag state lives in the Gizmo between frames, and
 * gizmo_draw_list reads what the last update left there.
 */
#include "editor/gizmo.h"

#include <cmath>

#include "entity/brush_geometry.h"
#include "editor/entity_groups.h"
#include "editor/face_handles.h"
#include "editor/grid.h"
#include "game/input.h"

namespace {

constexpr Vector3 AXIS_VECTORS[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Each drag plane passes through the gizmo and contains its world axis: x and z slide on a plane
// with normal y, and y on a plane with normal x. These planes stay world-aligned in Local space
// too.
constexpr Vector3 DRAG_PLANE_NORMALS[3] = {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}};
constexpr Color AXIS_COLORS[3] = {{0.8f, 0.1f, 0.1f, 1}, {0.1f, 0.8f, 0.1f, 1}, {0.1f, 0.1f, 0.8f, 1}};
constexpr Color HOVERED_AXIS_COLOR = {0.8f, 0.9f, 1, 1};
constexpr Color FACE_COLOR_BRUSH = {1, 1, 1, 1};
constexpr Color FACE_COLOR_PLANES = {0, 0.2f, 1, 1};
constexpr Color HOVERED_FACE_COLOR = {0.4f, 1, 1, 1};
constexpr f32 ANGLE_STEP = 0.15707964f;

// These are exact matches: a press seen this frame has both bits, and a release this frame has
// only This_Frame with Pressed cleared.
bool pressed_this_frame(u64 state) { return state == (Pressed | This_Frame); }
bool released_this_frame(u64 state) { return state == This_Frame; }
bool held(u64 state) { return (state & Pressed) != 0; }

Vector3 axis_vector(const Gizmo& gizmo, int axis, Quaternion rotation) {
    return gizmo.space == Gizmo_Space::Local ? rotate(rotation, AXIS_VECTORS[axis]) : AXIS_VECTORS[axis];
}

// The ray's point on the plane, or false when they are parallel or it lies behind.
bool ray_plane(const Ray& ray, Vector3 point, Vector3 normal, Vector3* hit, bool allow_behind) {
    f32 denominator = dot(normal, ray.direction);
    if (std::fabs(denominator) <= 1e-6f) return false;
    f32 t = dot(point - ray.origin, normal) / denominator;
    // Drags pass allow_behind so a hit behind the ray origin still counts; hover tests do not.
    if (t < 0 && !allow_behind) return false;
    *hit = ray.origin + ray.direction * t;
    return true;
}

Vector3 drag_plane_hit(const Ray& ray, Vector3 position, int axis) {
    Vector3 hit;
    // A ray parallel to the plane falls back to its own origin as the drag point.
    return ray_plane(ray, position, DRAG_PLANE_NORMALS[axis], &hit, true) ? hit : ray.origin;
}

Vector3 closest_on_line(Vector3 point_on_line, Vector3 direction, Vector3 target) {
    // Projects target onto the line; direction must be unit length for this to be the foot of the
    // perpendicular.
    return point_on_line + direction * dot(target - point_on_line, direction);
}

// Slab test of the ray against the box the two points span; the entry distance.
bool ray_box(const Ray& ray, Vector3 a, Vector3 b, f32* entry) {
    // The bounds are sorted per component, so corners rotated in Local space still span a
    // world-aligned box.
    Vector3 lo = component_min(a, b), hi = component_max(a, b);
    const f32* o = &ray.origin.x;
    const f32* d = &ray.direction.x;
    const f32* l = &lo.x;
    const f32* h = &hi.x;
    f32 tmin = -INFINITY, tmax = INFINITY;
    for (int i = 0; i < 3; i += 1) {
        f32 t1 = (l[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        tmin = std::fmax(tmin, std::fmin(t1, t2));
        tmax = std::fmin(tmax, std::fmax(t1, t2));
    }
    *entry = tmin;
    return tmin <= tmax;
}

void translate(Gizmo* gizmo, Transform* transform, const Gizmo_Input& in, bool click_handled, Gizmo_Result* result) {
    // Hover tests run only while no axis is dragged and no earlier handler took the click.
    if (gizmo->active_axes == 0 && !click_handled) {
        f32 s = gizmo->scale;
        for (int axis = 0; axis < 3; axis += 1) {
            Vector3 a = axis_vector(*gizmo, axis, transform->rotation);
            // Each arrow's pick box runs from the centre 2s along its axis and 0.4s to either side
            // across it; with s = 1 that is 0..2 by -0.4..0.4.
            Vector3 low{-0.4f * s, -0.4f * s, -0.4f * s}, high{0.4f * s, 0.4f * s, 0.4f * s};
            (&low.x)[axis] = 0;
            (&high.x)[axis] = 2 * s;
            if (gizmo->space == Gizmo_Space::Local) {
                low = rotate(transform->rotation, low);
                high = rotate(transform->rotation, high);
            }
            f32 entry = 0;
            if (!ray_box(in.ray, gizmo->position + low, gizmo->position + high, &entry)) continue;
            Vector3 e = in.ray.origin + in.ray.direction * entry;
            f32 distance = length(e - closest_on_line(gizmo->position, a, e));
            // The entry point must also lie within 0.8s of the axis line; the test is negated so a
            // NaN distance fails too.
            if (!(distance / s < 0.8f)) continue;
            // There is no break, so overlapping boxes can hover several axes at once, and
            // grab_offset keeps the last one's offset.
            gizmo->hovered_axes |= u64(1) << axis;
            gizmo->grab_offset = drag_plane_hit(in.ray, gizmo->position, axis) - gizmo->position;
            result->using_gizmo = result->click_handled = true;
        }
    }
    // Release is checked before press, so a press adopts whatever the hover test above just found.
    if (released_this_frame(in.left_button)) gizmo->active_axes = 0;
    if (pressed_this_frame(in.left_button)) gizmo->active_axes = gizmo->hovered_axes;
    if (!held(in.left_button) || gizmo->active_axes == 0) return;
    result->using_gizmo = true;
    for (int axis = 0; axis < 3; axis += 1) {
        if (!(gizmo->active_axes & (u64(1) << axis))) continue;
        Vector3 a = axis_vector(*gizmo, axis, transform->rotation);
        // Subtracting the grab offset keeps the grabbed point where it was relative to the gizmo,
        // instead of jumping the centre to the cursor.
        Vector3 target = drag_plane_hit(in.ray, gizmo->position, axis) - gizmo->grab_offset;
        // Each active axis projects from the position the previous axis left, so a multi-axis drag
        // moves along each in turn.
        gizmo->position = closest_on_line(gizmo->position, a, target);
    }
    // gizmo->position is reloaded from the transform next frame, so with snapping on, the drag
    // continues from the snapped spot.
    transform->position = in.control_held ? gizmo->position : snap_to_grid(gizmo->position);
}

// The point of the ring of radius 2s about `normal` nearest to where the ray meets its plane.
bool ring_point(const Gizmo& gizmo, const Ray& ray, Vector3 normal, Vector3* hit, Vector3* ring) {
    if (!ray_plane(ray, gizmo.position, normal, hit, false)) return false;
    *ring = gizmo.position + normalize(*hit - gizmo.position) * (2 * gizmo.scale);
    return true;
}

void turn(Gizmo* gizmo, Transform* transform, const Gizmo_Input& in, bool click_handled, Gizmo_Result* result) {
    if (gizmo->active_axes == 0 && !click_handled) {
        for (int axis = 0; axis < 3; axis += 1) {
            Vector3 hit, ring;
            if (!ring_point(*gizmo, in.ray, axis_vector(*gizmo, axis, transform->rotation), &hit, &ring)) continue;
            // A hit within 0.15s of the ring counts as hovering it; the loop breaks at the first
            // match, so X beats Y and Y beats Z.
            if (!(length(ring - hit) < 0.15f * gizmo->scale)) continue;
            gizmo->hovered_axes |= u64(1) << axis;
            gizmo->grab_point = ring;
            result->using_gizmo = result->click_handled = true;
            break;
        }
    }
    // The press snapshots the starting rotation and zeroes the angle, so each later frame rebuilds
    // the rotation from that start instead of compounding.
    if (pressed_this_frame(in.left_button)) {
        gizmo->active_axes = gizmo->hovered_axes;
        gizmo->accumulated_angle = 0;
        gizmo->start_rotation = transform->rotation;
    }
    if (released_this_frame(in.left_button)) gizmo->active_axes = 0;
    if (gizmo->active_axes == 0) return;
    result->using_gizmo = true;
    // Only one axis turns: the lowest set bit of active_axes wins.
    int axis = gizmo->active_axes & Axis_X ? 0 : gizmo->active_axes & Axis_Y ? 1 : 2;
    // The normal comes from start_rotation, so in Local space the ring's axis stays fixed while
    // the transform turns.
    Vector3 normal = normalize(axis_vector(*gizmo, axis, gizmo->start_rotation));
    Vector3 hit, ring;
    if (!ring_point(*gizmo, in.ray, normal, &hit, &ring)) return;
    Vector3 a = normalize(gizmo->grab_point - gizmo->position), b = normalize(ring - gizmo->position);
    // This is the signed angle from the last ring point to this one about the normal. Summing
    // small steps lets the total pass ±180 degrees without wrapping; a quarter turn over four
    // frames adds four steps near 0.39 rad.
    gizmo->accumulated_angle += std::atan2(dot(normal, cross(a, b)), dot(a, b));
    // Snapping applies to the total, not to each step, so slow drags still reach the next step.
    f32 applied = in.control_held ? gizmo->accumulated_angle : snap_angle(gizmo->accumulated_angle);
    // quaternion_from_axis_angle takes degrees here, hence to_degrees.
    transform->rotation = quaternion_from_axis_angle(normal, to_degrees(applied)) * gizmo->start_rotation;
    // Moving the reference point every frame is what makes each increment small.
    gizmo->grab_point = ring;
}

void brush_faces(Gizmo* gizmo, Transform* transform, Brush* brush, const Gizmo_Input& in, bool click_handled, Gizmo_Result* result) {
    rebuild_brush(brush);  // face centres come from the current shape
    const Matrix4& m = gizmo->local_matrix;
    // Hover updates only while the button is up, so a press uses the hovered_plane found on the
    // previous frame.
    if (!held(in.left_button) && !click_handled) {
        gizmo->hovered_plane = -1;
        // A handle must lie within 0.5 units of where the ray meets its face's plane, and nearer
        // handles replace farther ones.
        f32 nearest = 0.5f;
        for (s64 j = 0; j < brush->planes.count; j += 1) {
            Vector3 pw = transform_point(m, brush->planes[j].position);
            Vector3 nw = rotate(transform->rotation, brush->planes[j].normal);
            // Normals point into the brush, so a face seen from outside gives a positive dot;
            // faces turned well away from the camera (dot below -0.5) are skipped.
            if (dot(normalize(pw - in.camera_position), nw) < -0.5f) continue;
            Vector3 hit;
            if (!ray_plane(in.ray, pw, nw, &hit, false)) continue;
            f32 distance = length(hit - face_handle_position(gizmo->mode, m, *brush, j));
            if (distance < nearest) {
                nearest = distance;
                gizmo->hovered_plane = s32(j);
            }
        }
        if (gizmo->hovered_plane >= 0) result->using_gizmo = result->click_handled = true;
    }
    if (pressed_this_frame(in.left_button) && gizmo->hovered_plane >= 0) {
        gizmo->dragged_plane = gizmo->hovered_plane;
        result->click_handled = true;
    }
    if (released_this_frame(in.left_button)) gizmo->dragged_plane = -1;
    // The bound check guards a dragged index beyond this brush's current plane count.
    if (gizmo->dragged_plane >= 0 && gizmo->dragged_plane < brush->planes.count) {
        result->using_gizmo = true;
        brush->is_dirty = true;
        Plane& plane = brush->planes[gizmo->dragged_plane];
        Vector3 pw = transform_point(m, plane.position);
        Vector3 nw = normalize(rotate(transform->rotation, plane.normal));
        Vector3 c = face_handle_position(gizmo->mode, m, *brush, gizmo->dragged_plane);
        // x is the point on the ray as far from the camera as the handle, so the handle follows
        // the cursor at its current depth.
        Vector3 x = in.ray.origin + in.ray.direction * length(c - in.ray.origin);
        // Only the movement along the face normal is kept; the result goes back to brush terms to
        // be snapped there.
        Vector3 local = transform_point(matrix_inverse(m), closest_on_line(pw, nw, x));
        // The grid step serves as the minimum thickness, so the face stops one step short of the
        // opposite side.
        plane.position = keep_brush_thickness(*brush, gizmo->dragged_plane, in.control_held ? local : snap_to_grid(local), editor_grid_step());
    }
    // In Brush_Planes mode, space adds a plane through the camera facing its view. A non-empty
    // plane list is required because the new plane copies colors[0].
    if (gizmo->mode == Gizmo_Mode::Brush_Planes && in.space_pressed && brush->planes.count > 0) {
        array_add(&brush->planes, plane_in_brush({in.camera_position, in.camera_forward}, transform->position, transform->rotation));
        array_add(&brush->colors, brush->colors[0]);
        brush->is_dirty = true;
    }
}

Matrix4 axis_orientation(int axis) {
    // Axis 0 uses the mesh as built; the other two turn it 90 degrees so one arrow or circle mesh
    // serves each axis.
    if (axis == 1) return matrix_rotation(quaternion_from_axis_angle({0, 0, 1}, 90));
    if (axis == 2) return matrix_rotation(quaternion_from_axis_angle({0, 1, 0}, -90));
    return {};
}

}  // namespace

const char* gizmo_mode_name(Gizmo_Mode mode) {
    switch (mode) {
        case Gizmo_Mode::Translate: return "Translate";
        case Gizmo_Mode::Rotate: return "Rotate";
        case Gizmo_Mode::Brush: return "Brush";
        case Gizmo_Mode::Brush_Planes: return "Brush_Planes";
    }
    // Any value outside the enum gives an empty name.
    return "";
}

const char* gizmo_space_name(Gizmo_Space space) { return space == Gizmo_Space::Local ? "Local" : space == Gizmo_Space::Global ? "Global" : "Max"; }

f32 snap_to_grid(f32 value) {
    f32 step = editor_grid_step();
    // This truncates toward zero, unlike snap_to_step, which rounds: with step 0.25, both 0.3 and
    // 0.49 give 0.25, and -0.3 gives -0.25.
    return std::trunc(value / step) * step;
}
Vector3 snap_to_grid(Vector3 value) { return {snap_to_grid(value.x), snap_to_grid(value.y), snap_to_grid(value.z)}; }
f32 snap_angle(f32 radians) { return std::trunc(radians / ANGLE_STEP) * ANGLE_STEP; }

Gizmo_Result gizmo_update(Gizmo* gizmo, Generic_Entity_Reference primary, const Gizmo_Input& in, bool click_already_handled) {
    Gizmo_Result result;
    gizmo->hovered_axes = 0;
    // An invalid primary returns an empty result and leaves the Hidden flag as it was.
    if (!get_entity(primary)) return result;
    Transform* transform = get_entity(transform_reference_of(primary));
    if (!transform) {
        // Hidden is kept in the flags so gizmo_draw_list, which never sees the result, can skip
        // drawing.
        gizmo->flags |= Gizmo_Hidden;
        result.hidden = true;
        return result;
    }
    gizmo->flags &= ~u64(Gizmo_Hidden);
    // Only a Brush_Entity supplies a brush; other types reach the face modes with none and do
    // nothing there.
    Brush* brush = primary.type == &TYPE_Brush_Entity ? &static_cast<Brush_Entity*>(get_entity(primary))->brush : nullptr;
    return gizmo_update_transform(gizmo, transform, brush, in, click_already_handled);
}

Gizmo_Result gizmo_update_transform(Gizmo* gizmo, Transform* transform, Brush* brush, const Gizmo_Input& in, bool click_already_handled) {
    Gizmo_Result result;
    gizmo->hovered_axes = 0;
    // The position is refreshed from the transform every frame, discarding any unsnapped drag
    // position.
    gizmo->position = transform->position;
    gizmo->local_matrix = matrix_translation(transform->position) * matrix_rotation(transform->rotation);
    // Scale grows with camera distance so handles keep a steady size on screen: 10 units away
    // gives 0.7.
    gizmo->scale = 0.07f * length(transform->position - in.camera_position);
    switch (gizmo->mode) {
        case Gizmo_Mode::Translate: translate(gizmo, transform, in, click_already_handled, &result); break;
        case Gizmo_Mode::Rotate: turn(gizmo, transform, in, click_already_handled, &result); break;
        case Gizmo_Mode::Brush:
        case Gizmo_Mode::Brush_Planes:
            if (brush) brush_faces(gizmo, transform, brush, in, click_already_handled, &result);
            break;
    }
    // dragging covers both axis drags and face drags.
    result.dragging = gizmo->active_axes != 0 || gizmo->dragged_plane >= 0;
    return result;
}

void gizmo_draw_list(const Gizmo& gizmo, Generic_Entity_Reference primary, Vector3 camera_position, const Gizmo_Meshes& meshes,
                     std::vector<Gizmo_Draw>* out) {
    out->clear();
    // A hidden or missing selection leaves the list empty, since it was cleared first.
    if (!get_entity(primary) || (gizmo.flags & Gizmo_Hidden)) return;
    const Transform* transform = get_entity(transform_reference_of(primary));
    if (!transform) return;
    if (gizmo.mode == Gizmo_Mode::Translate || gizmo.mode == Gizmo_Mode::Rotate) {
        Matrix4 base = gizmo.space == Gizmo_Space::Local ? gizmo.local_matrix : matrix_translation(gizmo.position);
        Generic_Asset mesh = gizmo.mode == Gizmo_Mode::Translate ? meshes.arrow : meshes.circle;
        for (int axis = 0; axis < 3; axis += 1) {
            u64 bit = u64(1) << axis;
            // While a drag runs, only the active axes are drawn.
            if (gizmo.active_axes && !(gizmo.active_axes & bit)) continue;
            Color color = gizmo.hovered_axes & bit ? HOVERED_AXIS_COLOR : AXIS_COLORS[axis];
            // These matrices reuse the position, scale and local_matrix from the last update, so
            // this call must follow gizmo_update in the frame.
            out->push_back({base * axis_orientation(axis) * matrix_scale({gizmo.scale, gizmo.scale, gizmo.scale}), color, mesh});
        }
        return;
    }
    if (primary.type != &TYPE_Brush_Entity) return;
    const Brush& brush = static_cast<const Brush_Entity*>(get_entity(primary))->brush;
    for (s64 j = 0; j < brush.planes.count; j += 1) {
        Vector3 at = face_handle_position(gizmo.mode, gizmo.local_matrix, brush, j);
        // Face cubes size by their own distance from the camera rather than gizmo.scale, and the
        // hovered one is drawn 1.5 times larger.
        f32 size = 0.07f * length(at - camera_position) * 2 * (j == gizmo.hovered_plane ? 1.5f : 1.0f);
        Color color = j == gizmo.hovered_plane ? HOVERED_FACE_COLOR : gizmo.mode == Gizmo_Mode::Brush ? FACE_COLOR_BRUSH : FACE_COLOR_PLANES;
        out->push_back({matrix_translation(at) * matrix_scale({size, size, size}), color, meshes.cube});
    }
}
