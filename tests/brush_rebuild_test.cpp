// The fast rebuild against the first, exhaustive one: shipped brushes and brushes
// of many shapes must come out with the same corners, faces and triangles, bit for
// bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "brush_reference.h"
#include "core/random.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Gives plane i the colour (i/64, 1, 0.5, 1), so plane 3 gets red 0.046875; the colour count
// always equals the plane count.
Brush brush_of(const std::vector<Plane>& planes) {
    Brush brush;
    for (s64 i = 0; i < s64(planes.size()); i += 1) {
        array_add(&brush.planes, planes[size_t(i)]);
        // Colours differ by plane, so a triangle given the wrong face shows.
        array_add(&brush.colors, Color{f32(i) / 64, 1, 0.5f, 1});
    }
    return brush;
}

// Empty when the rebuild and the reference agree, else what differs first.
std::string difference(Brush* brush, const Reference_Brush_Build& expected) {
    // Setting is_dirty makes rebuild_brush build again even for a brush built before. Corners and
    // triangle vertices are compared with memcmp, so a -0 where the reference has 0 counts as a
    // difference.
    brush->is_dirty = true;
    rebuild_brush(brush);
    const Brush_Cache& cache = brush->cache;
    if (size_t(cache.vertices.count) != expected.corners.size())
        return "corner count " + std::to_string(cache.vertices.count) + " instead of " + std::to_string(expected.corners.size());
    for (size_t i = 0; i < expected.corners.size(); i += 1)
        if (std::memcmp(&cache.vertices[s64(i)], &expected.corners[i], sizeof(Vector3)) != 0)
            return "corner " + std::to_string(i) + " differs";
    if (size_t(cache.plane_vertices.count) != expected.faces.size()) return "face count differs";
    for (size_t p = 0; p < expected.faces.size(); p += 1) {
        const Array_View<u32>& face = cache.plane_vertices[s64(p)];
        if (std::vector<u32>(face.begin(), face.end()) != expected.faces[p]) return "face " + std::to_string(p) + " differs";
    }
    if (size_t(cache.temp_vertex_buffer.count) != expected.triangles.size()) return "triangle count differs";
    // The empty case skips memcmp, since an empty vector's data() may be null.
    if (!expected.triangles.empty() &&
        std::memcmp(cache.temp_vertex_buffer.data, expected.triangles.data(), expected.triangles.size() * sizeof(Vertex)) != 0)
        return "triangle vertices differ";
    // Every triangle vertex must be its own index, so the index buffer shares no vertices; its
    // length is not compared here.
    for (s64 i = 0; i < cache.temp_index_buffer.count; i += 1)
        if (cache.temp_index_buffer[i] != u32(i)) return "indices are not 0, 1, 2, ...";
    return "";
}

// Points in the cube are kept only inside the unit ball and farther than 0.1 from the centre, so
// directions come out evenly spread and normalize never sees a near-zero vector.
Vector3 random_unit(Random_State* random) {
    while (true) {
        Vector3 v{random_uniform(random, -1, 1), random_uniform(random, -1, 1), random_uniform(random, -1, 1)};
        if (length(v) > 0.1f && length(v) <= 1) return normalize(v);
    }
}

// Values as a level file holds them: six significant digits.
f32 as_stored(f32 value) { return std::stof(std::to_string(value)); }

}  // namespace

// The same build with positions compared as numbers (0 and -0 are equal).
bool same_by_value(const Reference_Brush_Build& a, const Reference_Brush_Build& b) {
    // Vertices are compared field by field with ==, not as bytes, so positions that differ only in
    // the sign of a zero still match.
    auto same_vertex = [](const Vertex& x, const Vertex& y) {
        return x.position == y.position && x.normal == y.normal && x.color == y.color;
    };
    return a.corners == b.corners && a.faces == b.faces &&
           std::equal(a.triangles.begin(), a.triangles.end(), b.triangles.begin(), b.triangles.end(), same_vertex);
}

// Within each face every triangle turns the same way about the plane's normal: a
// corner out of place folds a triangle over.
bool faces_wind_one_way(const Vertex* v, s64 count) {
    // Each pass of the outer loop takes one run of consecutive vertices with the same normal,
    // which is one face since every vertex carries its plane's normal. count must be a multiple of
    // three, as the inner loop reads two vertices past end.
    for (s64 first = 0; first < count;) {
        s64 end = first;
        f32 sign = 0;
        while (end < count && v[end].normal == v[first].normal) {
            // turn is twice the triangle's signed area seen along the normal: corners (0,0,0),
            // (1,0,0), (0,1,0) with normal (0,0,1) give +1, the reverse order -1.
            f32 turn = dot(cross(v[end + 1].position - v[end].position, v[end + 2].position - v[end].position), v[end].normal);
            // Near-flat triangles are skipped so rounding cannot give them a sign; sign starts at
            // 0, so the first triangle with a turn never fails.
            if (std::fabs(turn) > 1e-6f) {
                if (sign * turn < 0) return false;
                sign = turn;
            }
            end += 3;
        }
        first = end;
    }
    return true;
}

TEST(Brush_Rebuild, ShippedBrushesComeOutAsTheFirstVersionBuiltThem) {
    int brushes = 0;
    std::vector<std::string> mended;
    // Each file under the levels directory is scanned; files with no brush line are skipped and
    // only the first brush line of a file is read.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QM_SOURCE_DIR) / "root/resource/levels")) {
        std::string text = read_file_or_empty(entry.path().string());
        size_t at = text.find("\nbrush = ");
        if (at == std::string::npos) continue;
        // 9 is the length of the searched prefix "\nbrush = ". When that line is the file's last,
        // end is npos and substr takes the rest of the text.
        size_t start = at + 9, end = text.find('\n', start);
        Brush brush;
        read_brush_text(std::string_view(text).substr(start, end - start), &brush);
        brushes += 1;
        Reference_Brush_Build mend = reference_brush_build(brush, false);
        EXPECT_EQ(difference(&brush, mend), "") << entry.path();
        EXPECT_TRUE(faces_wind_one_way(brush.cache.temp_vertex_buffer.data, brush.cache.temp_vertex_buffer.count)) << entry.path();
        // The first version also made a corner at the origin from three planes
        // that meet nowhere (their normals lie in one plane). Where the origin is a
        // corner anyway, that only turned a -0 into 0; in the six- and eight-sided
        // pillars it added a corner in the middle of the floor and folded the
        // floor's triangles over.
        Reference_Brush_Build first = reference_brush_build(brush, true);
        // Compared by value, so files where the first version only turned -0 into 0 are not
        // listed; a listed file must show exactly one extra corner, the origin, at the end.
        if (!same_by_value(first, mend)) {
            mended.push_back(entry.path().parent_path().filename().string() + "/" + entry.path().filename().string());
            EXPECT_EQ(first.corners.back(), (Vector3{0, 0, 0}));
            EXPECT_EQ(mend.corners.size() + 1, first.corners.size());
            if (entry.path().filename() == "19_0.txt") {  // the six-sided floor folded
                EXPECT_FALSE(faces_wind_one_way(first.triangles.data(), s64(first.triangles.size())));
            }
        }
        brush_free(&brush);
    }
    // A lower bound on brushes read, so a moved or emptied level directory fails instead of
    // passing with nothing checked.
    EXPECT_GE(brushes, 37);
    // Sorted because directory iteration order is unspecified.
    std::sort(mended.begin(), mended.end());
    EXPECT_EQ(mended, (std::vector<std::string>{"testing/19_0.txt", "testing/21_0.txt", "testing_backup/19_0.txt", "testing_backup/21_0.txt",
                                                "testing_backup_2/19_0.txt", "testing_backup_2/21_0.txt"}));
}

TEST(Brush_Rebuild, BrushesOfManyShapesMatchTheExhaustiveSearch) {
    Random_State random;
    random_seed(&random, 15);
    struct Shape {
        const char* name;
        std::vector<Plane> (*make)(Random_State* random, int variant);
    };
    const Shape shapes[] = {
        {"box cut by random planes",
         [](Random_State* random, int variant) {
             std::vector<Plane> planes;
             // Box sizes cycle 1 to 4 and cut counts 2 to 13 across the variants; variant 5 gives
             // size 2 with 7 cuts.
             f32 size = 1 + f32(variant % 4);
             Brush box = make_box_brush(size);
             for (const Plane& p : box.planes) planes.push_back(p);
             brush_free(&box);
             for (int i = 0; i < 2 + variant % 12; i += 1) {
                 // Cut points lie in the middle 60 percent of the box on each axis, so each cut
                 // passes through it; point and normal are rounded as a level file would store
                 // them.
                 Vector3 inside{random_uniform(random, 0.2f, 0.8f) * size, random_uniform(random, 0.2f, 0.8f) * size,
                                random_uniform(random, 0.2f, 0.8f) * size};
                 Vector3 n = random_unit(random);
                 planes.push_back({{as_stored(inside.x), as_stored(inside.y), as_stored(inside.z)},
                                   {as_stored(n.x), as_stored(n.y), as_stored(n.z)}});
             }
             return planes;
         }},
        {"planes tangent to a sphere",
         [](Random_State* random, int variant) {
             std::vector<Plane> planes;
             for (int i = 0; i < 8 + variant % 16; i += 1) {
                 Vector3 out = random_unit(random);
                 // A plane at 2·out facing back toward the centre: normals point into the brush,
                 // so these touch a sphere of radius 2 around the origin.
                 planes.push_back({out * 2.0f, -out});
             }
             return planes;
         }},
        {"prism with a sloped roof",
         [](Random_State*, int variant) {
             // Floor at y = 0 facing up and a roof through (0,3,0) whose normal leans toward +x; 3
             // to 12 walls face inward from radius 1.5 around the y axis.
             std::vector<Plane> planes = {{{0, 0, 0}, {0, 1, 0}}, {{0, 3, 0}, normalize(Vector3{0.3f, -1, 0})}};
             int sides = 3 + variant % 10;
             for (int i = 0; i < sides; i += 1) {
                 f32 a = 2 * PI * f32(i) / f32(sides);
                 Vector3 out{std::cos(a), 0, std::sin(a)};
                 planes.push_back({out * 1.5f + Vector3{0, 1, 0}, -out});
             }
             return planes;
         }},
        {"pyramid: many planes through one apex",
         [](Random_State*, int variant) {
             // Every side plane passes through the apex (0,2,0), so many triples meet in the same
             // point and that corner must be kept once.
             std::vector<Plane> planes = {{{0, 0, 0}, {0, 1, 0}}};
             int sides = 3 + variant % 6;
             for (int i = 0; i < sides; i += 1) {
                 f32 a = 2 * PI * f32(i) / f32(sides) + 0.1f;
                 planes.push_back({{0, 2, 0}, normalize(Vector3{-std::cos(a), -0.7f, -std::sin(a)})});
             }
             return planes;
         }},
        {"open: three walls and a floor",
         [](Random_State*, int variant) {
             // The two x walls are parallel, so only two corners exist, (0,0,0) and (k,0,0) with k
             // = 1 + variant % 3; no face gets three, leaving no triangles.
             return std::vector<Plane>{{{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}},
                                       {{f32(1 + variant % 3), 0, 0}, {-1, 0, 0}}};
         }},
    };
    for (const Shape& shape : shapes) {
        for (int variant = 0; variant < 24; variant += 1) {
            Brush brush = brush_of(shape.make(&random, variant));
            EXPECT_EQ(difference(&brush, reference_brush_build(brush, false)), "") << shape.name << ", variant " << variant;
            brush_free(&brush);
        }
    }
}

TEST(Brush_Rebuild, BrushWithTooManyPlanesIsRefusedAndSaysSo) {
    // Once at the limit, which must build, and once past it, which must be refused.
    for (s64 count : {MAX_BRUSH_PLANES, MAX_BRUSH_PLANES + 1}) {
        std::vector<Plane> planes;
        for (s64 i = 0; i < count; i += 1) {
            // Points spread evenly over the unit sphere: y steps from 1 − 1/count to −1 + 1/count
            // while the angle turns by the golden angle; each plane is tangent there, facing
            // inward.
            f32 y = 1 - 2 * (f32(i) + 0.5f) / f32(count), radius = std::sqrt(1 - y * y), a = f32(i) * 2.39996323f;
            Vector3 out{radius * std::cos(a), y, radius * std::sin(a)};
            planes.push_back({out, -out});
        }
        Brush brush = brush_of(planes);
        Log_Recorder log;
        rebuild_brush(&brush);
        bool refused = count > MAX_BRUSH_PLANES;
        // Refused or not, the brush is no longer dirty; only a refusal logs the message and leaves
        // both caches empty.
        EXPECT_FALSE(brush.is_dirty);
        EXPECT_EQ(log.contains("planes is not built"), refused) << log.all();
        EXPECT_EQ(brush.cache.temp_vertex_buffer.count == 0, refused);
        EXPECT_EQ(brush.cache.plane_vertices.count == 0, refused);
        brush_free(&brush);
    }
}
