#include "entity/brush_raycast.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/temporary_storage.h"
#include "entity/box_tree.h"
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
// few kilobytes instead of every slot of the world, and a tree over their world
// boxes. The list is checked when entities come or go and once per frame
// (transforms may move between frames; within a frame's ticks only players and
// snowballs move); the tree is built again only when a brush has changed.
struct Brush_Query_Entry {
    AABB world_box;   // holds the brush's box wherever it is turned to
    u64 id = 0;
    Quaternion undo;  // the opposite of the brush's rotation
    Vector3 position;
    AABB box;
};

struct Brush_Query_List {
    std::vector<Brush_Query_Entry> entries;
    std::vector<AABB> world_boxes;  // the entries' world boxes, for the tree
    Box_Tree tree;
    u64 world_version = ~u64(0);
    u64 frame = ~u64(0);
};

bool same_box(const AABB& a, const AABB& b) { return a.min == b.min && a.max == b.max; }

Brush_Query_Entry query_entry(u64 id, const Transform& transform, const AABB& box) {
    AABB world_box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int corner = 0; corner < 8; corner += 1) {
        Vector3 local{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y, corner & 4 ? box.max.z : box.min.z};
        aabb_extend(&world_box, transform.position + rotate(transform.rotation, local));
    }
    // A little room for rounding, so the exact test below decides every edge case.
    world_box.min -= Vector3{1e-3f, 1e-3f, 1e-3f};
    world_box.max += Vector3{1e-3f, 1e-3f, 1e-3f};
    return {world_box, id, conjugate(transform.rotation), transform.position, box};
}

const Brush_Query_List& brush_query_list() {
    thread_local Brush_Query_List list;
    if (list.world_version == world.version && list.frame == frame_count) return list;
    bool changed = false;
    size_t count = 0;
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        Slot& slot = world.slots[id];
        if (!slot.occupied || slot.data.type != &TYPE_Brush_Entity) continue;
        Brush_Entity& entity = slot.data.data.brush;
        const Transform* transform = get_entity(entity.transform);
        if (!transform) continue;
        rebuild_brush(&entity.brush);  // a brush loaded this frame has no corners yet
        const AABB& box = entity.brush.aabb;
        if (count < list.entries.size()) {
            // Most frames nothing has moved: the entry stays and so does the tree.
            Brush_Query_Entry& old = list.entries[count];
            if (old.id != id || old.position != transform->position || !(old.undo == conjugate(transform->rotation)) ||
                !same_box(old.box, box)) {
                old = query_entry(id, *transform, box);
                changed = true;
            }
        } else {
            list.entries.push_back(query_entry(id, *transform, box));
            changed = true;
        }
        count += 1;
    }
    if (count != list.entries.size()) {
        list.entries.resize(count);
        changed = true;
    }
    if (changed) {
        list.world_boxes.resize(count);
        for (size_t i = 0; i < count; i += 1) list.world_boxes[i] = list.entries[i].world_box;
        build_box_tree(&list.tree, list.world_boxes.data(), s64(count));
    }
    list.world_version = world.version;
    list.frame = frame_count;
    return list;
}

// The exact test of one brush; hits go to `found` in the brush's plane order.
void raycast_entry(const Brush_Query_Entry& entry, Ray ray, Vector3 inverse, f32 max_distance, std::vector<Raycast_Result>* found) {
    thread_local std::vector<Vector3> corners;
    // A quick look at the world box first; it only ever lets more through.
    if (!ray_may_cross_box(entry.world_box, ray, inverse, max_distance)) return;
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

Raycast_Hits hits_from(const std::vector<Raycast_Result>& found) {
    Raycast_Hits hits;
    hits.hit = !found.empty();
    hits.results = temporary_copy(found.data(), s64(found.size()));
    return hits;
}

Vector3 inverse_of(Vector3 direction) { return {1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z}; }

bool is_finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void invalidate_brush_queries() {
    // A changed world version makes the next query rebuild its list.
    world.version += 1;
}

bool select_brushes(const AABB& box, Brush_Selection* selection) {
    selection->entries.clear();
    const std::vector<Brush_Query_Entry>& list = brush_query_list().entries;
    for (u32 i = 0; i < list.size(); i += 1) {
        const AABB& b = list[i].world_box;
        if (b.min.x <= box.max.x && b.max.x >= box.min.x && b.min.y <= box.max.y && b.max.y >= box.min.y && b.min.z <= box.max.z &&
            b.max.z >= box.min.z)
            selection->entries.push_back(i);
    }
    return !selection->entries.empty();
}

Raycast_Hits raycast_brushes_by_scan(Ray ray, f32 max_distance) {
    thread_local std::vector<Raycast_Result> found;
    found.clear();
    const Vector3 inverse = inverse_of(ray.direction);
    for (const Brush_Query_Entry& entry : brush_query_list().entries) raycast_entry(entry, ray, inverse, max_distance, &found);
    return hits_from(found);
}

Raycast_Hits raycast_brushes(Ray ray, f32 max_distance) {
    // The tree's bounds hold for finite rays; anything else takes the scan.
    if (!is_finite(ray.origin) || !is_finite(ray.direction) || std::isnan(max_distance)) return raycast_brushes_by_scan(ray, max_distance);
    thread_local std::vector<Raycast_Result> found;
    thread_local std::vector<u32> candidates;
    found.clear();
    candidates.clear();
    const Vector3 inverse = inverse_of(ray.direction);
    const Brush_Query_List& list = brush_query_list();
    box_tree_candidates(list.tree, ray, inverse, max_distance, &candidates);
    // In the list's order, so that hits come out as the scan gives them.
    std::sort(candidates.begin(), candidates.end());
    for (u32 index : candidates) raycast_entry(list.entries[index], ray, inverse, max_distance, &found);
    return hits_from(found);
}

Raycast_Hits raycast_selected_brushes(const Brush_Selection& selection, Ray ray, f32 max_distance) {
    thread_local std::vector<Raycast_Result> found;
    found.clear();
    const std::vector<Brush_Query_Entry>& list = brush_query_list().entries;
    const Vector3 inverse = inverse_of(ray.direction);
    for (u32 i : selection.entries)
        if (i < list.size()) raycast_entry(list[i], ray, inverse, max_distance, &found);
    return hits_from(found);
}
