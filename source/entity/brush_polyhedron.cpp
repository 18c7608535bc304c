#include "entity/brush_polyhedron.h"

#include <algorithm>
#include <cmath>

namespace {

using Point = Polyhedron_Point;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator*(Point a, f64 s) { return {a.x * s, a.y * s, a.z * s}; }
f64 dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point to_point(Vector3 v) { return {f64(v.x), f64(v.y), f64(v.z)}; }

// One polygon of the solid: its corners are loops[first .. first + count).
struct Face {
    s64 first = 0;
    s64 count = 0;
};

// Everything one run of cuts works in; freed at the end.
struct Solid {
    Array<Point> points;  // every point made so far; the faces refer to some of them
    Array<Face> faces;
    Array<u32> loops;
    Array<u32> live;  // the points the faces refer to
    Array<f64> distance;
    Array<s8> side;      // +1 inside, -1 outside, 0 on the cutting plane
    Array<u32> stamp;    // marks points already collected in this pass
    u32 pass = 0;
    Array<Face> cut_faces;
    Array<u32> cut_loops;
    Array<u32> cap;
    Array<f64> cap_angles;
    Array<u64> edge_keys;  // open addressing: crossing edge -> its new point
    Array<u32> edge_points;
};

void solid_free(Solid* s) {
    array_free(&s->points);
    array_free(&s->faces);
    array_free(&s->loops);
    array_free(&s->live);
    array_free(&s->distance);
    array_free(&s->side);
    array_free(&s->stamp);
    array_free(&s->cut_faces);
    array_free(&s->cut_loops);
    array_free(&s->cap);
    array_free(&s->cap_angles);
    array_free(&s->edge_keys);
    array_free(&s->edge_points);
}

u32 add_point(Solid* s, Point p) {
    array_add(&s->points, p);
    array_resize(&s->distance, s->points.count);
    array_resize(&s->side, s->points.count);
    array_resize(&s->stamp, s->points.count);
    return u32(s->points.count - 1);
}

void add_face(Array<Face>* faces, Array<u32>* loops, const u32* corners, s64 count) {
    Face face;
    face.first = loops->count;
    face.count = count;
    for (s64 i = 0; i < count; i += 1) array_add(loops, corners[i]);
    array_add(faces, face);
}

void make_cube(Solid* s, f64 half) {
    for (int i = 0; i < 8; i += 1) add_point(s, {i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    static const u32 quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& quad : quads) add_face(&s->faces, &s->loops, quad, 4);
    for (u32 i = 0; i < 8; i += 1) array_add(&s->live, i);
}

// The point where the cut crosses the edge a-b, made once and shared by the two
// faces that hold the edge.
u32 edge_point(Solid* s, u32 a, u32 b) {
    u64 key = a < b ? (u64(a) << 32 | b) : (u64(b) << 32 | a);
    u64 mask = u64(s->edge_keys.count - 1);
    u64 slot = (key * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (s->edge_keys[s64(slot)] != ~0ull) {
        if (s->edge_keys[s64(slot)] == key) return s->edge_points[s64(slot)];
        slot = (slot + 1) & mask;
    }
    f64 t = s->distance[a] / (s->distance[a] - s->distance[b]);
    Point p = s->points[a] + (s->points[b] - s->points[a]) * t;
    u32 index = add_point(s, p);
    s->side[index] = 0;
    s->edge_keys[s64(slot)] = key;
    s->edge_points[s64(slot)] = index;
    return index;
}

void collect_cap_point(Solid* s, u32 point) {
    if (s->stamp[point] == s->pass) return;
    s->stamp[point] = s->pass;
    array_add(&s->cap, point);
}

// Orders the points of the new face around their centre.
void sort_cap(Solid* s, Point normal) {
    Point center{};
    for (u32 p : s->cap) center = center + s->points[p];
    center = center * (1.0 / f64(s->cap.count));
    Point axis = std::fabs(normal.x) < 0.6 ? Point{1, 0, 0} : Point{0, 1, 0};
    Point u = cross(normal, axis);
    Point w = cross(normal, u);
    s->cap_angles.count = 0;
    for (u32 p : s->cap) {
        Point to = s->points[p] - center;
        array_add(&s->cap_angles, std::atan2(dot(to, w), dot(to, u)));
    }
    // Few points as a rule: an insertion sort of both arrays together.
    for (s64 i = 1; i < s->cap.count; i += 1)
        for (s64 j = i; j > 0 && s->cap_angles[j - 1] > s->cap_angles[j]; j -= 1) {
            std::swap(s->cap_angles[j - 1], s->cap_angles[j]);
            std::swap(s->cap[j - 1], s->cap[j]);
        }
}

// Keeps the part of the solid where dot(x, normal) >= offset. False when nothing
// of it is left.
bool cut(Solid* s, Point normal, f64 offset, f64 tolerance) {
    bool any_inside = false, any_outside = false;
    for (u32 p : s->live) {
        f64 d = dot(s->points[p], normal) - offset;
        s->distance[p] = d;
        s->side[p] = d > tolerance ? 1 : (d < -tolerance ? -1 : 0);
        any_inside = any_inside || d > tolerance;
        any_outside = any_outside || d < -tolerance;
    }
    if (!any_outside) return true;
    if (!any_inside) return false;

    s64 table = 16;
    while (table < 2 * s->loops.count) table *= 2;
    array_resize(&s->edge_keys, table);
    array_resize(&s->edge_points, table);
    std::fill(s->edge_keys.begin(), s->edge_keys.end(), ~0ull);

    s->pass += 1;
    s->cap.count = 0;
    s->cut_faces.count = 0;
    s->cut_loops.count = 0;
    for (const Face& face : s->faces) {
        s64 first = s->cut_loops.count;
        for (s64 i = 0; i < face.count; i += 1) {
            u32 a = s->loops[face.first + i];
            u32 b = s->loops[face.first + (i + 1) % face.count];
            if (s->side[a] >= 0) {
                array_add(&s->cut_loops, a);
                if (s->side[a] == 0) collect_cap_point(s, a);
            }
            if (s->side[a] * s->side[b] < 0) {
                u32 crossing = edge_point(s, a, b);
                array_add(&s->cut_loops, crossing);
                collect_cap_point(s, crossing);
            }
        }
        s64 count = s->cut_loops.count - first;
        if (count >= 3) array_add(&s->cut_faces, Face{first, count});
        else s->cut_loops.count = first;
    }
    if (s->cap.count >= 3) {
        sort_cap(s, normal);
        add_face(&s->cut_faces, &s->cut_loops, s->cap.data, s->cap.count);
    }
    std::swap(s->faces, s->cut_faces);
    std::swap(s->loops, s->cut_loops);

    s->pass += 1;
    s->live.count = 0;
    for (u32 p : s->loops)
        if (s->stamp[p] != s->pass) {
            s->stamp[p] = s->pass;
            array_add(&s->live, p);
        }
    return s->faces.count > 0;
}

}  // namespace

void find_polyhedron_corners(Array_View<const Plane> planes, Array<Polyhedron_Point>* corners) {
    corners->count = 0;
    // The cube must hold every corner three usable planes can make: a corner lies
    // at most 3 * |offset| / |det| from the origin, and triples with |det| below
    // 0.001 make none.
    f64 largest_offset = 0;
    for (const Plane& plane : planes) {
        f64 normal_length = std::sqrt(dot(to_point(plane.normal), to_point(plane.normal)));
        f64 offset = dot(to_point(plane.position), to_point(plane.normal)) / normal_length;
        if (std::isfinite(offset) && normal_length > 1e-3) largest_offset = std::max(largest_offset, std::fabs(offset));
    }
    f64 half = 1e4 * (1 + largest_offset);
    f64 tolerance = half * 1e-12;

    Solid solid;
    make_cube(&solid, half);
    bool left = true;
    for (const Plane& plane : planes) {
        Point normal = to_point(plane.normal);
        f64 normal_length = std::sqrt(dot(normal, normal));
        Point position = to_point(plane.position);
        if (!(normal_length > 1e-3) || !std::isfinite(normal_length) || !std::isfinite(dot(position, position))) continue;
        normal = normal * (1.0 / normal_length);
        left = cut(&solid, normal, dot(position, normal), tolerance);
        if (!left) break;
    }
    if (left)
        for (u32 p : solid.live) {
            Point point = solid.points[p];
            // Points on the cube belong to sides the planes leave open.
            if (std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)}) < half * 0.5) array_add(corners, point);
        }
    solid_free(&solid);
}
