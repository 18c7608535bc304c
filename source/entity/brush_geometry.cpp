#include "entity/brush_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "entity/brush_polyhedron.h"

const Brush_Color_Preset BRUSH_COLOR_PRESETS[5] = {
    {"set brush color default", {0.5f, 0.5f, 1, 1}},
    {"set brush color white", {1, 1, 1, 1}},
    {"set brush color light gray", {0.8f, 0.8f, 0.8f, 1}},
    {"set brush color dark gray", {0.3f, 0.3f, 0.3f, 1}},
    {"set brush color red", {1, 0.1f, 0.1f, 1}},
};

bool planes_are_parallel(Vector3 a, Vector3 b) { return std::fabs(std::fabs(dot(a, b)) - 1.0f) < 0.001f; }

namespace {

f32 plane_offset(const Plane& p) {
    f32 length_squared = dot(p.normal, p.normal);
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

// Planes within this distance of a corner of the solid may meet there: the
// exhaustive search takes points up to 0.001 outside a plane as corners, so where
// planes are nearly parallel its corners stray some way from the solid's.
constexpr f64 NEAR_CORNER = 0.01;
// At most this many planes are tried at one corner (only a cone of planes through
// one point has more).
constexpr s64 MOST_PLANES_AT_A_CORNER = 24;

f64 normal_length(const Plane& plane) {
    Vector3 n = plane.normal;
    return std::sqrt(f64(n.x) * n.x + f64(n.y) * n.y + f64(n.z) * n.z);
}

// Distance of the point from the plane in lengths of its normal, positive inside.
f64 plane_distance(const Plane& plane, const Polyhedron_Point& point) {
    Vector3 n = plane.normal, q = plane.position;
    return ((point.x - q.x) * f64(n.x) + (point.y - q.y) * f64(n.y) + (point.z - q.z) * f64(n.z)) / normal_length(plane);
}

struct Found_Corner {
    u64 key;  // the ordered triple (i, j, k) as (i * n + j) * n + k
    Vector3 point;
};

// Working space for the corners of the solid, one after the other.
struct Corner_Work {
    Array<f64> distance;  // of every plane from the corner
    Array<s64> near;      // planes that may meet at the corner, closest first
    Array<s64> guard;     // planes that may reject a point made there
    Array<Found_Corner> made;
};

void corner_work_free(Corner_Work* work) {
    array_free(&work->distance);
    array_free(&work->near);
    array_free(&work->guard);
    array_free(&work->made);
}

// The ordered triples of planes near one corner of the solid that the exhaustive
// search over all triples takes as corners: three planes, none two of them
// parallel, with a single common point that lies outside no plane.
void find_triples_at(const Brush* brush, const Polyhedron_Point& corner, Corner_Work* work, Array<Found_Corner>* found) {
    s64 n = brush->planes.count;
    const Plane* planes = brush->planes.data;
    array_resize(&work->distance, n);
    work->near.count = 0;
    for (s64 p = 0; p < n; p += 1) {
        f64 distance = plane_distance(planes[p], corner);
        work->distance[p] = distance;
        // A plane without a usable normal has no single point in common with any
        // two others.
        if (normal_length(planes[p]) > 1e-3 && std::fabs(distance) <= NEAR_CORNER) array_add(&work->near, p);
    }
    std::sort(work->near.begin(), work->near.end(),
              [&](s64 a, s64 b) { return std::fabs(work->distance[a]) < std::fabs(work->distance[b]); });
    if (work->near.count > MOST_PLANES_AT_A_CORNER) work->near.count = MOST_PLANES_AT_A_CORNER;

    // Every point three of them make, and how far the farthest lies from the corner.
    work->made.count = 0;
    f64 reach = 0;
    s64 m = work->near.count;
    Vector3 at{f32(corner.x), f32(corner.y), f32(corner.z)};
    for (s64 a = 0; a < m; a += 1)
        for (s64 b = 0; b < m; b += 1) {
            s64 i = work->near[a], j = work->near[b];
            if (a == b || planes_are_parallel(planes[i].normal, planes[j].normal)) continue;
            for (s64 c = 0; c < m; c += 1) {
                s64 k = work->near[c];
                if (c == a || c == b || planes_are_parallel(planes[j].normal, planes[k].normal) ||
                    planes_are_parallel(planes[i].normal, planes[k].normal))
                    continue;
                Vector3 point;
                // Planes that share no single point (three sides of a prism) make
                // no corner.
                if (!intersect_three_planes(planes[i], planes[j], planes[k], &point)) continue;
                array_add(&work->made, Found_Corner{(u64(i) * u64(n) + u64(j)) * u64(n) + u64(k), point});
                reach = std::max(reach, f64(length(point - at)));
            }
        }
    if (work->made.count == 0) return;

    // A plane farther from the corner than `reach` plus a margin has every point
    // made here well inside it. The planes through the corner reject most points
    // and come first. Far out, single precision may judge a plane differently
    // than the distances say, so all are tested there.
    bool far_out = std::max({std::fabs(corner.x), std::fabs(corner.y), std::fabs(corner.z)}) > 1000;
    work->guard.count = 0;
    for (s64 p : work->near) array_add(&work->guard, p);
    for (s64 p = 0; p < n; p += 1) {
        if (!far_out && work->distance[p] > reach + NEAR_CORNER) continue;
        if (std::find(work->near.begin(), work->near.end(), p) == work->near.end()) array_add(&work->guard, p);
    }
    for (const Found_Corner& made : work->made) {
        // Planes that do not meet on the solid (two far sides of a prism and its
        // top) cross outside it: such a point is no corner.
        bool outside = false;
        for (s64 p : work->guard)
            if (dot(made.point - planes[p].position, planes[p].normal) < -0.001f) {
                outside = true;
                break;
            }
        if (!outside) array_add(found, made);
    }
}

// Corners are compared by value: one corner reached through different planes can
// come out as 0 in one and -0 in the other, and it is still one corner.
u64 corner_hash(Vector3 v) {
    f32 normalised[3] = {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f};  // -0 becomes 0
    u32 bits[3];
    std::memcpy(bits, normalised, sizeof(bits));
    u64 h = 1469598103934665603ull;
    for (u32 b : bits) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Appends the point unless an equal one is already a corner. `slots` holds
// corner index + 1, or 0 where empty.
void add_distinct_corner(Array<Vector3>* corners, Array<u32>* slots, Vector3 point) {
    u64 mask = u64(slots->count - 1);
    u64 slot = corner_hash(point) & mask;
    while ((*slots)[s64(slot)] != 0) {
        if (same_point((*corners)[(*slots)[s64(slot)] - 1], point)) return;
        slot = (slot + 1) & mask;
    }
    array_add(corners, point);
    (*slots)[s64(slot)] = u32(corners->count);
}

// The corners, in the order and with the values of a search over every ordered
// triple of planes (i outermost, then j, then k) that keeps each new point lying
// outside no plane. The solid is cut from the planes first, and only the planes
// that pass near each of its corners are tried there: O(n²) instead of O(n⁴).
void find_corners(Brush* brush) {
    Brush_Cache& cache = brush->cache;
    array_free(&cache.vertices);

    Array<Polyhedron_Point> solid_corners{};
    find_polyhedron_corners({brush->planes.count, brush->planes.data}, &solid_corners);
    Corner_Work work{};
    Array<Found_Corner> found{};
    for (const Polyhedron_Point& corner : solid_corners) find_triples_at(brush, corner, &work, &found);
    // A triple met at two corners of the solid gives the same point both times.
    std::sort(found.begin(), found.end(), [](const Found_Corner& a, const Found_Corner& b) { return a.key < b.key; });

    Array<u32> slots{};
    s64 slot_count = 16;
    while (slot_count < 2 * found.count) slot_count *= 2;
    array_resize(&slots, slot_count);
    for (const Found_Corner& corner : found) add_distinct_corner(&cache.vertices, &slots, corner.point);

    array_free(&slots);
    array_free(&found);
    corner_work_free(&work);
    array_free(&solid_corners);
}

void find_faces(Brush* brush) {
    Brush_Cache& cache = brush->cache;
    for (Array_View<u32>& list : cache.plane_vertices) std::free(list.data);
    cache.plane_vertices.count = 0;
    array_resize(&cache.plane_vertices, brush->planes.count);

    Vector3 center{};
    for (const Vector3& v : cache.vertices) center += v;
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
        Vector3 r = cross(d, {0, 1, 0});
        angles.count = 0;
        for (u32 index : collected) {
            Vector3 to = cache.vertices[index] - center;
            array_add(&angles, std::atan2(dot(plane.normal, cross(r, to)), dot(r, to)));
        }
        sort_by_angle_descending(collected.data, angles.data, 0, collected.count - 1);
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
    if (brush->planes.count > MAX_BRUSH_PLANES) {
        // One line of a level file must not hold the program up: such a brush is
        // left without geometry.
        log_error("A brush with % planes is not built: a brush may hold at most % planes.", brush->planes.count,
                  MAX_BRUSH_PLANES);
        brush_free_cache(&cache);
        brush->aabb = {};
        return;
    }
    find_corners(brush);
    find_faces(brush);

    // A fan from the first corner of every face; no vertex is shared.
    cache.temp_vertex_buffer.count = 0;
    cache.temp_index_buffer.count = 0;
    for (s64 p = 0; p < brush->planes.count; p += 1) {
        const Array_View<u32>& corners = cache.plane_vertices[p];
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
    cache.indices = array_copy(cache.temp_index_buffer);

    // The GPU mesh is the renderer's: it uploads the new triangles when it next
    // draws the brush.
    cache.mesh_outdated = true;

    brush->aabb = {};
    for (const Vector3& v : cache.vertices) aabb_extend(&brush->aabb, v);
}

Brush make_box_brush(f32 size) {
    f32 h = size / 2;
    Brush brush;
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
    brush->is_dirty = true;
}
