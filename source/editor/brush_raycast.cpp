#include "editor/brush_raycast.h"

#include <cmath>
#include <vector>

#include "core/temporary_storage.h"
#include "editor/brush_geometry.h"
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

// Minimum and maximum that pass over a NaN, as fmin and fmax do, without a call.
inline f32 smaller(f32 a, f32 b) { return a < b || b != b ? a : b; }
inline f32 larger(f32 a, f32 b) { return a > b || b != b ? a : b; }

}  // namespace

Raycast_Hits raycast_brushes(Ray ray, f32 max_distance) {
    thread_local std::vector<Raycast_Result> found;
    thread_local std::vector<Vector3> corners;
    found.clear();
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        Slot& slot = world.slots[id];
        if (!slot.occupied || slot.data.type != &TYPE_Brush_Entity) continue;
        Brush_Entity& entity = slot.data.data.brush;
        const Transform* transform = get_entity(entity.transform);
        if (!transform) continue;
        Brush& brush = entity.brush;
        rebuild_brush(&brush);  // a brush loaded this frame has no corners yet

        // The placement is a translation times a rotation, so its inverse is the
        // opposite rotation of the offset from the translation.
        Quaternion undo = conjugate(transform->rotation);
        Vector3 o = rotate(undo, ray.origin - transform->position);
        Vector3 d = rotate(undo, ray.direction);
        f32 tmin = -INFINITY, tmax = INFINITY;
        const f32 origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
        const f32 lo[3] = {brush.aabb.min.x, brush.aabb.min.y, brush.aabb.min.z};
        const f32 hi[3] = {brush.aabb.max.x, brush.aabb.max.y, brush.aabb.max.z};
        for (int axis = 0; axis < 3; axis += 1) {
            f32 t1 = (lo[axis] - origin[axis]) / direction[axis];
            f32 t2 = (hi[axis] - origin[axis]) / direction[axis];
            tmin = larger(tmin, smaller(t1, t2));
            tmax = smaller(tmax, larger(t1, t2));
        }
        if (tmin > tmax || tmin >= max_distance) continue;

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
            if (point_in_polygon(hit, normal, corners.data(), s64(corners.size()))) found.push_back({hit, normal, t});
        }
    }
    Raycast_Hits hits;
    hits.hit = !found.empty();
    hits.results = temporary_copy(found.data(), s64(found.size()));
    return hits;
}
