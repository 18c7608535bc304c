/*
 * Turns a brush's inward-facing planes into a mesh. rebuild_brush works only on a dirty brush.
 * find_corners intersects every triple of non-parallel planes and keeps the points that no plane
 * cuts away, and find_faces gathers each plane's corners and orders them by angle around the
 * corners' centre. The faces are then fanned into triangles with unshared vertices, which
 * upload_brush_mesh sends to the GPU when it is installed. The temporary buffers stay filled after
 * the rebuild.
 */
#include "editor/brush_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

bool (*upload_brush_mesh)(std::span<const Vertex> vertices, std::span<const u32> indices, Mesh* mesh) = nullptr;

const Brush_Color_Preset BRUSH_COLOR_PRESETS[5] = {
    {"set brush color default", {0.5f, 0.5f, 1, 1}},
    {"set brush color white", {1, 1, 1, 1}},
    {"set brush color light gray", {0.8f, 0.8f, 0.8f, 1}},
    {"set brush color dark gray", {0.3f, 0.3f, 0.3f, 1}},
    {"set brush color red", {1, 0.1f, 0.1f, 1}},
};

// Meant for unit normals: the dot product of two unit vectors is ±1 only when they are parallel or
// opposite.
bool planes_are_parallel(Vector3 a, Vector3 b) { return std::fabs(std::fabs(dot(a, b)) - 1.0f) < 0.001f; }

namespace {

f32 plane_offset(const Plane& p) {
    f32 length_squared = dot(p.normal, p.normal);
    // Returns n·p divided by |n|², which equals the plane's offset for a unit normal. A normal of
    // near-zero length gives 0.
    return length_squared <= 1e-6f ? 0.0f : dot(p.position, p.normal) / length_squared;
}

// Equal coordinates by value: one corner reached through different planes can come
// out as 0 in one and -0 in the other, and it is still one corner.
bool same_point(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Hoare partition quicksort, middle element as pivot, largest angle first.
void sort_by_angle_descending(u32* indices, f32* angles, s64 lo, s64 hi) {
    while (lo < hi) {
        f32 pivot = angles[lo + (hi - lo) / 2];
        s64 i = lo - 1, j = hi + 1;
        while (true) {
            do i += 1; while (angles[i] > pivot);
            do j -= 1; while (angles[j] < pivot);
            if (i >= j) break;
            std::swap(angles[i], angles[j]);
            std::swap(indices[i], indices[j]);
        }
        // Recurse into the smaller side so the stack stays shallow.
        if (j - lo < hi - j - 1) {
            sort_by_angle_descending(indices, angles, lo, j);
            lo = j + 1;
        } else {
            sort_by_angle_descending(indices, angles, j + 1, hi);
            hi = j;
        }
    }
}

bool outside_any_plane(const Brush* brush, Vector3 point) {
    for (const Plane& plane : brush->planes)
        if (dot(point - plane.position, plane.normal) < -0.001f) return true;
    return false;
}

void find_corners(Brush* brush) {
    Brush_Cache& cache = brush->cache;
    array_free(&cache.vertices);
    s64 n = brush->planes.count;
    const Plane* planes = brush->planes.data;
    // Every ordered triple is tried, so each corner of a box is reached six times and deduplicated
    // below. The cost grows with the cube of the plane count.
    for (s64 i = 0; i < n; i += 1)
        for (s64 j = 0; j < n; j += 1)
            for (s64 k = 0; k < n; k += 1) {
                if (i == j || j == k || i == k) continue;
                if (planes_are_parallel(planes[i].normal, planes[j].normal) || planes_are_parallel(planes[j].normal, planes[k].normal) ||
                    planes_are_parallel(planes[i].normal, planes[k].normal))
                    continue;
                Vector3 point;
                intersect_three_planes(planes[i], planes[j], planes[k], &point);
                // Planes that do not meet on the solid (two far sides of a prism and
                // its top) cross outside it: such a point is no corner.
                if (outside_any_plane(brush, point)) continue;
                bool known = false;
                for (const Vector3& v : cache.vertices)
                    if (same_point(v, point)) { known = true; break; }
                if (!known) array_add(&cache.vertices, point);
            }
}

void find_faces(Brush* brush) {
    Brush_Cache& cache = brush->cache;
    for (Array_View<u32>& list : cache.plane_vertices) std::free(list.data);
    cache.plane_vertices.count = 0;
    // One list per plane, indexed like brush->planes, which the triangle loop in rebuild_brush
    // relies on.
    array_resize(&cache.plane_vertices, brush->planes.count);

    Vector3 center{};
    for (const Vector3& v : cache.vertices) center += v;
    // The average of the corners lies inside the convex solid, so angles taken around it can order
    // each face's corners.
    if (cache.vertices.count > 0) center = center / f32(cache.vertices.count);

    Array<u32> collected{};
    Array<f32> angles{};
    for (s64 p = 0; p < brush->planes.count; p += 1) {
        const Plane& plane = brush->planes[p];
        collected.count = 0;
        for (s64 v = 0; v < cache.vertices.count; v += 1)
            if (std::fabs(dot(plane.position - cache.vertices[v], plane.normal)) < 0.001f) array_add(&collected, u32(v));
        if (collected.count == 0) continue;
        Vector3 d = cache.vertices[collected[0]] - center;
        d = length(d) > 0 ? normalize(d) : Vector3{};
        // Each corner's angle is measured from the reference direction r, signed about the plane
        // normal.
        Vector3 r = cross(d, {0, 1, 0});
        angles.count = 0;
        for (u32 index : collected) {
            Vector3 to = cache.vertices[index] - center;
            array_add(&angles, std::atan2(dot(plane.normal, cross(r, to)), dot(r, to)));
        }
        // Angles and indices are swapped together, leaving the face's corners in descending angle
        // order around the face.
        sort_by_angle_descending(collected.data, angles.data, 0, collected.count - 1);
        // A copy of exactly the face's size is made because collected is reused for the next
        // plane. It is released with std::free in find_faces and brush_free_cache.
        u32* sorted = static_cast<u32*>(std::malloc(sizeof(u32) * size_t(collected.count)));
        if (!sorted) std::abort();
        std::memcpy(sorted, collected.data, sizeof(u32) * size_t(collected.count));
        cache.plane_vertices[p] = {collected.count, sorted};
    }
    array_free(&collected);
    array_free(&angles);
}

}  // namespace

bool intersect_three_planes(const Plane& a, const Plane& b, const Plane& c, Vector3* point) {
    Vector3 n1 = a.normal, n2 = b.normal, n3 = c.normal;
    // The triple product of the normals. Near zero, the three planes share no single point.
    f32 det = dot(n1, cross(n2, n3));
    if (std::fabs(det) < 0.001f) {
        *point = {};
        return false;
    }
    f32 d1 = plane_offset(a), d2 = plane_offset(b), d3 = plane_offset(c);
    *point = (cross(n2, n3) * d1 + cross(n3, n1) * d2 + cross(n1, n2) * d3) / det;
    return true;
}

void rebuild_brush(Brush* brush) {
    if (!brush->is_dirty) return;
    brush->is_dirty = false;
    Brush_Cache& cache = brush->cache;
    find_corners(brush);
    find_faces(brush);

    // A fan from the first corner of every face; no vertex is shared.
    cache.temp_vertex_buffer.count = 0;
    cache.temp_index_buffer.count = 0;
    // A face with k corners gives k - 2 triangles of three vertices each, so a box's six quads
    // give 36 vertices and the indices 0 to 35.
    for (s64 p = 0; p < brush->planes.count; p += 1) {
        const Array_View<u32>& corners = cache.plane_vertices[p];
        // A plane without a colour is drawn white.
        Color c = p < brush->colors.count ? brush->colors[p] : Color{1, 1, 1, 1};
        Vector4 color{c.r, c.g, c.b, c.a};
        for (s64 m = 2; m < corners.count; m += 1) {
            for (u32 corner : {corners[0], corners[m - 1], corners[m]}) {
                Vertex vertex;
                vertex.position = cache.vertices[corner];
                vertex.normal = brush->planes[p].normal;
                vertex.color = color;
                array_add(&cache.temp_index_buffer, u32(cache.temp_vertex_buffer.count));
                array_add(&cache.temp_vertex_buffer, vertex);
            }
        }
    }
    array_free(&cache.indices);
    // Only the indices get their own copy. The temporary buffers keep the vertices and indices as
    // last built, and the snapshot service reads them.
    cache.indices = array_copy(cache.temp_index_buffer);

    // The previous mesh may still be drawn by a frame in flight: the renderer's
    // release procedure defers its destruction.
    if (release_brush_mesh && (cache.mesh.vertex_buffer.handle || cache.mesh.index_buffer.handle)) release_brush_mesh(&cache.mesh);
    cache.mesh = {};
    if (upload_brush_mesh && cache.temp_vertex_buffer.count > 0)
        upload_brush_mesh({cache.temp_vertex_buffer.data, size_t(cache.temp_vertex_buffer.count)},
                          {cache.temp_index_buffer.data, size_t(cache.temp_index_buffer.count)}, &cache.mesh);

    brush->aabb = {};
    // The box spans the corners in the brush's own space.
    for (const Vector3& v : cache.vertices) aabb_extend(&brush->aabb, v);
}

Brush make_box_brush(f32 size) {
    f32 h = size / 2;
    Brush brush;
    // Each plane sits at a face centre with its normal pointing into the cube. The zero normal
    // components are -0, which same_point treats as equal to 0.
    const Plane planes[6] = {
        {{size, h, h}, {-1, -0.0f, -0.0f}}, {{0, h, h}, {1, -0.0f, -0.0f}},   {{h, size, h}, {-0.0f, -1, -0.0f}},
        {{h, 0, h}, {-0.0f, 1, -0.0f}},     {{h, h, size}, {-0.0f, -0.0f, -1}}, {{h, h, 0}, {-0.0f, -0.0f, 1}},
    };
    for (const Plane& p : planes) {
        array_add(&brush.planes, p);
        array_add(&brush.colors, Color{0.5f, 0.5f, 1, 1});
    }
    return brush;
}

void apply_brush_color(Brush* brush, Color color) {
    for (Color& c : brush->colors) c = color;
    // The new colours reach the mesh at the next rebuild.
    brush->is_dirty = true;
}
