#pragma once
// The brush rebuild as it was first written: every ordered triple of planes is
// intersected and kept unless it lies outside a plane, and every face collects
// its corners by testing all of them. Its cost grows with the fourth power of the
// plane count; the tests hold the fast rebuild to exactly its output.
#include <cmath>
#include <utility>
#include <vector>

#include "entity/brush_geometry.h"

struct Reference_Brush_Build {
    std::vector<Vector3> corners;
    std::vector<std::vector<u32>> faces;  // per plane, corner indices in winding order
    std::vector<Vertex> triangles;        // three vertices per triangle
};

// `keep_failed_intersections`: the first version kept the zero vector of a triple
// without a common point as a corner (when it was inside the brush).
inline Reference_Brush_Build reference_brush_build(const Brush& brush, bool keep_failed_intersections) {
    Reference_Brush_Build out;
    s64 n = brush.planes.count;
    const Plane* planes = brush.planes.data;
    auto outside = [&](Vector3 point) {
        for (s64 p = 0; p < n; p += 1)
            if (dot(point - planes[p].position, planes[p].normal) < -0.001f) return true;
        return false;
    };
    for (s64 i = 0; i < n; i += 1)
        for (s64 j = 0; j < n; j += 1)
            for (s64 k = 0; k < n; k += 1) {
                if (i == j || j == k || i == k) continue;
                if (planes_are_parallel(planes[i].normal, planes[j].normal) ||
                    planes_are_parallel(planes[j].normal, planes[k].normal) ||
                    planes_are_parallel(planes[i].normal, planes[k].normal))
                    continue;
                Vector3 point;
                if (!intersect_three_planes(planes[i], planes[j], planes[k], &point) && !keep_failed_intersections) continue;
                if (outside(point)) continue;
                bool known = false;
                for (Vector3 v : out.corners) known = known || v == point;
                if (!known) out.corners.push_back(point);
            }

    Vector3 center{};
    for (Vector3 v : out.corners) center += v;
    if (!out.corners.empty()) center = center / f32(out.corners.size());
    out.faces.resize(size_t(n));
    for (s64 p = 0; p < n; p += 1) {
        std::vector<u32> face;
        for (size_t v = 0; v < out.corners.size(); v += 1)
            if (std::fabs(dot(planes[p].position - out.corners[v], planes[p].normal)) < 0.001f) face.push_back(u32(v));
        if (face.empty()) continue;
        Vector3 d = out.corners[face[0]] - center;
        d = length(d) > 0 ? normalize(d) : Vector3{};
        Vector3 r = cross(d, {0, 1, 0});
        std::vector<f32> angles;
        for (u32 index : face) {
            Vector3 to = out.corners[index] - center;
            angles.push_back(std::atan2(dot(planes[p].normal, cross(r, to)), dot(r, to)));
        }
        // Hoare partition quicksort, middle pivot, largest angle first.
        auto sort = [&](auto&& self, s64 lo, s64 hi) -> void {
            if (lo >= hi) return;
            f32 pivot = angles[size_t(lo + (hi - lo) / 2)];
            s64 a = lo - 1, b = hi + 1;
            while (true) {
                do a += 1; while (angles[size_t(a)] > pivot);
                do b -= 1; while (angles[size_t(b)] < pivot);
                if (a >= b) break;
                std::swap(angles[size_t(a)], angles[size_t(b)]);
                std::swap(face[size_t(a)], face[size_t(b)]);
            }
            self(self, lo, b);
            self(self, b + 1, hi);
        };
        sort(sort, 0, s64(face.size()) - 1);
        out.faces[size_t(p)] = face;
    }

    for (s64 p = 0; p < n; p += 1) {
        const std::vector<u32>& face = out.faces[size_t(p)];
        Color c = p < brush.colors.count ? brush.colors[p] : Color{1, 1, 1, 1};
        for (size_t m = 2; m < face.size(); m += 1)
            for (u32 corner : {face[0], face[m - 1], face[m]}) {
                Vertex vertex;
                vertex.position = out.corners[corner];
                vertex.normal = planes[p].normal;
                vertex.color = {c.r, c.g, c.b, c.a};
                out.triangles.push_back(vertex);
            }
    }
    return out;
}
