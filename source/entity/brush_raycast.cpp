#include "entity/brush_raycast.h"

#include <cmath>
#include <vector>

#include "core/temporary_storage.h"
#include "entity/brush_geometry.h"
#include "core/tick.h"
#include "entity/world.h"

namespace {

// True when the point lies inside the polygon: the signed angles it sees the
// edges under add up to a full turn.
bool point_in_polygon(Vector3 point, Vector3 normal, const Vector3* corners, s64 count) {
    f32 sum = 0;
    for (s64 i = 0; i < count; i += 1) {
        Vector3 u = corners[i] - point;
        Vector3 w = corners[(i + 1) % count] - point;
        sum += std::atan2(dot(normal, cross(w, u)), dot(u, w));
    }
    return std::fabs(sum) >= 3.1405928f;
}

// The brushes' placements and boxes side by side, so that the broad phase reads a
// few kilobytes instead of every slot of the world. Rebuilt when entities come or
// go and once per frame (transforms may move between frames; within a frame's
// ticks only players and snowballs move).
struct Brush_Query_Entry {
    AABB world_box;   // holds the brush's box wherever it is turned to
    u64 id = 0;
    Quaternion undo;  // the opposite of the brush's rotation
    Vector3 position;
    AABB box;
};

struct Brush_Query_List {
    std::vector<Brush_Query_Entry> entries;
    u64 world_version = ~u64(0);
    u64 frame = ~u64(0);
};

const std::vector<Brush_Query_Entry>& brush_query_list() {
    thread_local Brush_Query_List list;
    if (list.world_version == world.version && list.frame == frame_count) return list.entries;
    list.entries.clear();
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        Slot& slot = world.slots[id];
        if (!slot.occupied || slot.data.type != &TYPE_Brush_Entity) continue;
        Brush_Entity& entity = slot.data.data.brush;
        const Transform* transform = get_entity(entity.transform);
        if (!transform) continue;
        rebuild_brush(&entity.brush);  // a brush loaded this frame has no corners yet
        AABB box = entity.brush.aabb;
        AABB world_box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
        for (int corner = 0; corner < 8; corner += 1) {
            Vector3 local{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y, corner & 4 ? box.max.z : box.min.z};
            aabb_extend(&world_box, transform->position + rotate(transform->rotation, local));
        }
        // A little room for rounding, so the exact test below decides every edge case.
        world_box.min -= Vector3{1e-3f, 1e-3f, 1e-3f};
        world_box.max += Vector3{1e-3f, 1e-3f, 1e-3f};
        list.entries.push_back({world_box, id, conjugate(transform->rotation), transform->position, box});
    }
    list.world_version = world.version;
    list.frame = frame_count;
    return list.entries;
}

// The hits of the ray on one brush, added to `found`.
void raycast_entry(const Brush_Query_Entry& entry, Ray ray, Vector3 inverse, f32 max_distance, std::vector<Raycast_Result>* found) {
    thread_local std::vector<Vector3> corners;
    // A quick look at the world box first; it only ever lets more through.
    {
        f32 tx1 = (entry.world_box.min.x - ray.origin.x) * inverse.x, tx2 = (entry.world_box.max.x - ray.origin.x) * inverse.x;
        f32 ty1 = (entry.world_box.min.y - ray.origin.y) * inverse.y, ty2 = (entry.world_box.max.y - ray.origin.y) * inverse.y;
        f32 tz1 = (entry.world_box.min.z - ray.origin.z) * inverse.z, tz2 = (entry.world_box.max.z - ray.origin.z) * inverse.z;
        f32 near_t = max_over_nan(max_over_nan(min_over_nan(tx1, tx2), min_over_nan(ty1, ty2)), min_over_nan(tz1, tz2));
        f32 far_t = min_over_nan(min_over_nan(max_over_nan(tx1, tx2), max_over_nan(ty1, ty2)), max_over_nan(tz1, tz2));
        if (near_t > far_t || near_t > max_distance || far_t < 0) return;
    }
    // The placement is a translation times a rotation, so its inverse is the
    // opposite rotation of the offset from the translation.
    Vector3 o = rotate(entry.undo, ray.origin - entry.position);
    Vector3 d = rotate(entry.undo, ray.direction);
    f32 tmin = -INFINITY, tmax = INFINITY;
    const f32 origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    const f32 lo[3] = {entry.box.min.x, entry.box.min.y, entry.box.min.z};
    const f32 hi[3] = {entry.box.max.x, entry.box.max.y, entry.box.max.z};
    for (int axis = 0; axis < 3; axis += 1) {
        f32 t1 = (lo[axis] - origin[axis]) / direction[axis];
        f32 t2 = (hi[axis] - origin[axis]) / direction[axis];
        tmin = max_over_nan(tmin, min_over_nan(t1, t2));
        tmax = min_over_nan(tmax, max_over_nan(t1, t2));
    }
    if (tmin > tmax || tmin >= max_distance) return;

    Slot& slot = world.slots[entry.id];
    Brush& brush = slot.data.data.brush.brush;
    const Transform* transform = get_entity(slot.data.data.brush.transform);
    if (!transform) return;
    Matrix4 m = matrix_translation(transform->position) * matrix_rotation(transform->rotation);
    for (s64 p = 0; p < brush.planes.count && p < brush.cache.plane_vertices.count; p += 1) {
        const Array_View<u32>& face = brush.cache.plane_vertices[p];
        if (face.count == 0) continue;
        Vector3 position = transform_point(m, brush.planes[p].position);
        Vector3 normal = normalize(transform_vector(m, brush.planes[p].normal));
        f32 denominator = dot(normal, ray.direction);
        if (std::fabs(denominator) <= 1e-6f) continue;
        f32 t = dot(position - ray.origin, normal) / denominator;
        if (!(t >= 0 && t <= max_distance)) continue;
        corners.clear();
        for (u32 corner : face) corners.push_back(transform_point(m, brush.cache.vertices[corner]));
        Vector3 hit = ray.origin + ray.direction * t;
        if (point_in_polygon(hit, normal, corners.data(), s64(corners.size()))) found->push_back({hit, normal, t});
    }
}

}  // namespace

void invalidate_brush_queries() {
    // A changed world version makes the next query rebuild its list.
    world.version += 1;
}

bool select_brushes(const AABB& box, Brush_Selection* selection) {
    selection->entries.clear();
    const std::vector<Brush_Query_Entry>& list = brush_query_list();
    for (u32 i = 0; i < list.size(); i += 1) {
        const AABB& b = list[i].world_box;
        if (b.min.x <= box.max.x && b.max.x >= box.min.x && b.min.y <= box.max.y && b.max.y >= box.min.y && b.min.z <= box.max.z &&
            b.max.z >= box.min.z)
            selection->entries.push_back(i);
    }
    return !selection->entries.empty();
}

namespace {
Raycast_Hits hits_of(const std::vector<Raycast_Result>& found) {
    Raycast_Hits hits;
    hits.hit = !found.empty();
    hits.results = temporary_copy(found.data(), s64(found.size()));
    return hits;
}
Vector3 inverse_of(Vector3 direction) { return {1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z}; }
}  // namespace

Raycast_Hits raycast_brushes(Ray ray, f32 max_distance) {
    thread_local std::vector<Raycast_Result> found;
    found.clear();
    Vector3 inverse = inverse_of(ray.direction);
    for (const Brush_Query_Entry& entry : brush_query_list()) raycast_entry(entry, ray, inverse, max_distance, &found);
    return hits_of(found);
}

Raycast_Hits raycast_selected_brushes(const Brush_Selection& selection, Ray ray, f32 max_distance) {
    thread_local std::vector<Raycast_Result> found;
    found.clear();
    const std::vector<Brush_Query_Entry>& list = brush_query_list();
    Vector3 inverse = inverse_of(ray.direction);
    for (u32 i : selection.entries)
        if (i < list.size()) raycast_entry(list[i], ray, inverse, max_distance, &found);
    return hits_of(found);
}
