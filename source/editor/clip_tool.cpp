/*
 * Cuts a brush with a plane. clip_tool_frame turns clicks that land on the brush into up to three
 * grid-snapped world points, and draws them along with the outline of the cut. clip_tool_apply
 * builds a plane from those points, moves it into the brush's own space and splits the brush into
 * two copies, each bounded by one more plane. The code treats a plane's normal as pointing into
 * the solid, so an added plane keeps the side its normal points to. The points stay in Clip_Tool
 * between calls and are reset after a successful cut.
 */
#include "editor/clip_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/log.h"
#include "core/screen_messages.h"
#include "editor/editor.h"
#include "editor/face_handles.h"
#include "editor/undo.h"
#include "editor/world_lines.h"
#include "entity/brush_polyhedron.h"
#include "entity/brush_raycast.h"

namespace {

constexpr Color POINT_COLOR = {1, 0.4f, 0.2f, 1};
constexpr Color CUT_COLOR = {1, 0.85f, 0.3f, 1};
constexpr Color NOTICE_COLOR = {1, 0.8f, 0.2f, 1};
// A half whose corners all lie this close to the cut has no thickness.
constexpr f64 THINNEST = 1e-3;

// The brush's planes and one more, as the polyhedron code takes them.
Array<Plane> planes_with(const Brush& brush, Plane extra) {
    // The copy is owned by the caller and must be released with array_free.
    Array<Plane> planes = array_copy(brush.planes);
    array_add(&planes, extra);
    return planes;
}

// Signed distance from the plane, measured along the normalized normal, so a normal of any length
// gives true units. Points on the normal's side come out positive.
f64 distance_to(const Polyhedron_Point& p, Plane plane) {
    Vector3 n = normalize(plane.normal);
    return (p.x - plane.position.x) * n.x + (p.y - plane.position.y) * n.y + (p.z - plane.position.z) * n.z;
}

// True when the brush cut by `plane` keeps some thickness on the side it faces;
// the corners on the cut go to `section` when given.
bool keeps_thickness(const Brush& brush, Plane plane, std::vector<Vector3>* section = nullptr) {
    // Finds the corners of the solid bounded by every brush plane plus the cut. All of them lie on
    // or in front of the cut, so one corner more than THINNEST away is enough to prove the half
    // has volume.
    Array<Plane> planes = planes_with(brush, plane);
    Array<Polyhedron_Point> corners;
    find_polyhedron_corners({planes.count, planes.data}, &corners);
    bool thick = false;
    for (const Polyhedron_Point& corner : corners) {
        f64 d = distance_to(corner, plane);
        // Corners within THINNEST of the cut form the section. They are collected in brush space
        // and in no particular order.
        if (d > THINNEST) thick = true;
        else if (section) section->push_back({f32(corner.x), f32(corner.y), f32(corner.z)});
    }
    array_free(&planes);
    array_free(&corners);
    return thick;
}

Brush with_plane(const Brush& brush, Plane plane) {
    Brush half = brush_copy(brush);
    array_add(&half.planes, plane);
    // The new face takes the brush's first color, or a fixed default when the brush has none.
    array_add(&half.colors, brush.colors.count ? brush.colors[0] : Color{0.5f, 0.5f, 1, 1});
    // Marked dirty so the changed planes are picked up again by code that reads is_dirty.
    half.is_dirty = true;
    return half;
}

void draw_point(Vector3 at) {
    // Arm length grows with distance from the camera, so the cross keeps about the same size on
    // screen: at 10 units each arm reaches 0.12 either way.
    f32 size = 0.012f * length(at - editor.mouse_ray.origin);
    for (Vector3 axis : {Vector3{size, 0, 0}, Vector3{0, size, 0}, Vector3{0, 0, size}})
        draw_world_line(at - axis, at + axis, 3, POINT_COLOR);
}

// The cut through the brush as a closed outline; a square about the first point
// where the plane misses the brush.
void draw_cut(const Brush& brush, const Transform& transform, Plane world) {
    std::vector<Vector3> section;
    // The section is computed against the plane in brush space, because that is where the brush's
    // planes live.
    keeps_thickness(brush, plane_in_brush(world, transform.position, transform.rotation), &section);
    Matrix4 m = matrix_translation(transform.position) * matrix_rotation(transform.rotation);
    Plane_Axes axes = plane_axes(world.normal);
    // With fewer than three corners the plane misses the brush or only grazes it. In that case a 2
    // by 2 square is drawn in world space, centred on the plane's position, which is the first
    // clicked point.
    if (section.size() < 3) {
        section.clear();
        for (Vector2 c : {Vector2{-1, -1}, Vector2{1, -1}, Vector2{1, 1}, Vector2{-1, 1}})
            section.push_back(world.position + axes.u * c.x + axes.w * c.y);
    } else {
        Vector3 centre;
        // Each corner is moved into world space in place while the sum for the centroid is built
        // up.
        for (Vector3& corner : section) centre += (corner = transform_point(m, corner));
        centre = centre / f32(section.size());
        // The corners of a convex section are put in outline order by sorting on their angle
        // around the centroid, measured in the plane's u and w axes.
        std::sort(section.begin(), section.end(), [&](Vector3 a, Vector3 b) {
            return std::atan2(dot(a - centre, axes.w), dot(a - centre, axes.u)) < std::atan2(dot(b - centre, axes.w), dot(b - centre, axes.u));
        });
    }
    // The modulo closes the loop from the last corner back to the first.
    for (size_t i = 0; i < section.size(); i += 1) draw_world_line(section[i], section[(i + 1) % section.size()], 2, CUT_COLOR);
}

}  // namespace

bool ray_enters_brush(const Brush& brush, const Transform& transform, Ray ray, Vector3* point, Vector3* normal) {
    // The ray is moved into brush space. A rotation keeps lengths, so the t found here also works
    // on the world ray.
    Quaternion undo = conjugate(transform.rotation);
    Vector3 o = rotate(undo, ray.origin - transform.position);
    Vector3 d = rotate(undo, ray.direction);
    f32 enter = -INFINITY, leave = INFINITY;
    Vector3 entered;
    for (const Plane& plane : brush.planes) {
        Vector3 n = normalize(plane.normal);
        // A zero normal bounds nothing and is skipped.
        if (n == Vector3{}) continue;
        f32 inside = dot(o - plane.position, n), along = dot(d, n);
        // A ray parallel to a plane either lies outside it, which is a miss, or is never limited
        // by it.
        if (std::fabs(along) < 1e-9f) {
            if (inside < 0) return false;
            continue;
        }
        f32 t = -inside / along;
        // enter becomes the latest crossing into a half-space and leave the earliest crossing out.
        // The ray is inside the brush between the two.
        if (along > 0 && t > enter) {
            enter = t;
            entered = n;
        } else if (along < 0 && t < leave) {
            leave = t;
        }
    }
    // A miss if no plane was entered (enter stays at minus infinity), if the ray leaves before it
    // enters, or if enter is negative, meaning the origin is already inside.
    if (!(enter >= 0 && enter <= leave && std::isfinite(enter))) return false;
    *point = ray.origin + ray.direction * enter;
    *normal = rotate(transform.rotation, -entered);
    return true;
}

bool clip_plane_through(const Vector3* points, s32 count, Plane* plane) {
    if (count < 2) return false;
    // For two points the normal is the cross product with world up, so the plane contains the
    // vertical. For example, (0,0,0) and (1,0,0) give normal (0,0,1). Three points use the winding
    // of the triangle they form.
    Vector3 normal = count == 2 ? cross(points[1] - points[0], {0, 1, 0}) : cross(points[1] - points[0], points[2] - points[0]);
    // Two points stacked vertically, or three collinear points, give a near-zero normal and no
    // plane.
    if (length(normal) < 1e-4f) return false;
    *plane = {points[0], normalize(normal)};
    return true;
}

bool split_brush(const Brush& brush, Plane local, Brush* front, Brush* back) {
    Plane flipped{local.position, -local.normal};
    // Both halves must keep volume before anything is allocated. A plane outside or on the surface
    // of the brush leaves one side empty.
    if (!keeps_thickness(brush, local) || !keeps_thickness(brush, flipped)) return false;
    *front = with_plane(brush, local);
    *back = with_plane(brush, flipped);
    return true;
}

void clip_tool_frame(Clip_Tool* tool, const Clip_Tool_Input& in) {
    Brush_Entity* entity = get_entity(tool->brush);
    const Transform* transform = entity ? get_entity(entity->transform) : nullptr;
    // Without a live brush and transform nothing is added or drawn.
    if (!transform) return;
    Vector3 hit, normal;
    if (in.left_button == (Pressed | This_Frame) && in.click_free && ray_enters_brush(entity->brush, *transform, in.ray, &hit, &normal)) {
        // A fourth click starts a new set: the count wraps to zero and the click becomes the first
        // point.
        if (tool->count == 3) tool->count = 0;
        // The point is snapped on the grid of the face that was hit, so it stays on that face.
        tool->points[tool->count] = snap_on_plane(hit, plane_axes(normal), in.step);
        tool->count += 1;
        log_message("Clip point % at % % %", tool->count, tool->points[tool->count - 1].x, tool->points[tool->count - 1].y,
                    tool->points[tool->count - 1].z);
    }
    for (s32 i = 0; i < tool->count; i += 1) draw_point(tool->points[i]);
    Plane cut;
    // Needs at least two points. A degenerate set draws only the points.
    if (clip_plane_through(tool->points, tool->count, &cut)) draw_cut(entity->brush, *transform, cut);
}

bool clip_tool_apply(Clip_Tool* tool, Clip_Keep keep, Vector3 camera_position) {
    Brush_Entity* entity = get_entity(tool->brush);
    const Transform* transform = entity ? get_entity(entity->transform) : nullptr;
    Plane cut;
    if (!transform || !clip_plane_through(tool->points, tool->count, &cut)) {
        display_message("Clip: click two or three points on the brush first", 3, NOTICE_COLOR);
        return false;
    }
    Brush front, back;
    // The split happens in brush space. front is the half the normal points into.
    if (!split_brush(entity->brush, plane_in_brush(cut, transform->position, transform->rotation), &front, &back)) {
        display_message("Clip: the plane does not cut the brush", 3, NOTICE_COLOR);
        return false;
    }
    // The camera is tested against the world plane. The sign picks the same side as front, which
    // is the half the normal points into.
    bool camera_in_front = dot(camera_position - cut.position, cut.normal) >= 0;
    std::vector<Generic_Entity_Reference> touched{tool->brush};
    // The brush's state is captured before it is changed, so undo can restore it.
    std::vector<Entity_Record> before = capture_entity_records(touched);
    // Copied so the second half can sit exactly where the source brush is.
    Transform placement = *transform;
    // The halves are separate copies, so the original geometry can be released before it is
    // replaced.
    brush_free(&entity->brush);
    if (keep == Clip_Keep::Camera_Side) {
        entity->brush = camera_in_front ? front : back;
        // The discarded half is released, since it is kept nowhere.
        brush_free(camera_in_front ? &back : &front);
        record_edit("clip", std::move(before));
        log_message("Clipped brush %: kept the half on the camera's side", tool->brush.id);
    } else {
        entity->brush = front;
        Entity_Reference<Transform> other_transform = create_entity<Transform>();
        Entity_Reference<Brush_Entity> other = create_entity<Brush_Entity>();
        // If either new entity fails to resolve, the back half is released instead of attached.
        if (get_entity(other_transform) && get_entity(other)) {
            *get_entity(other_transform) = placement;
            get_entity(other)->transform = other_transform;
            get_entity(other)->brush = back;
        } else {
            brush_free(&back);
        }
        Generic_Entity_Reference made[2] = {other, other_transform};
        // The new entities are added to the step as not-live records, so undoing the clip removes
        // them again.
        std::vector<Entity_Record> created = not_live_records(made);
        before.insert(before.end(), std::make_move_iterator(created.begin()), std::make_move_iterator(created.end()));
        record_edit("clip", std::move(before));
        log_message("Clipped brush % into two: the other half is brush %", tool->brush.id, other.id);
    }
    // Any cached brush queries are invalidated, because the brush geometry has changed.
    invalidate_brush_queries();
    tool->count = 0;
    return true;
}
