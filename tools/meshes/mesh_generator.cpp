// Content tool: writes the procedural models of the game as glTF 2.0 binary files.
// Run by hand when a model changes: mesh_generator root/resource
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace {

struct V3 { float x, y, z; };
// Interleaved vertex as the builder stores it; write_glb splits it into four separate float
// arrays.
struct Model_Vertex { V3 position; V3 normal; float u, v; float color[4]; };
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero-length vector yields +Y instead of dividing by zero.
V3 unit(V3 a) {
    float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? a * (1 / l) : V3{0, 1, 0};
}
constexpr float TAU = 6.28318530718f;

// Collects one indexed triangle list; color is stamped into every vertex made after set_color, so
// each part of a model takes the colour set just before it.
struct Builder {
    std::vector<Model_Vertex> vertices;
    std::vector<uint32_t> indices;
    float color[4] = {1, 1, 1, 1};

    // Returns the new vertex's index, which the shape methods feed straight into indices.
    uint32_t vertex(V3 p, V3 n, float u = 0, float v = 0) {
        Model_Vertex out{p, n, u, v, {color[0], color[1], color[2], color[3]}};
        vertices.push_back(out);
        return uint32_t(vertices.size() - 1);
    }
    void set_color(float r, float g, float b) { color[0] = r, color[1] = g, color[2] = b, color[3] = 1; }
    // A flat quad a-b-c-d, counter-clockwise seen from outside.
    void quad(V3 a, V3 b, V3 c, V3 d) {
        // Normal from (b - a) x (c - a), outward for the counter-clockwise order; each quad gets
        // four vertices of its own, so faces never share a normal, and UVs run from (0,0) to
        // (1,1).
        V3 n = unit(cross(b - a, c - a));
        uint32_t i = vertex(a, n, 0, 0), j = vertex(b, n, 1, 0), k = vertex(c, n, 1, 1), l = vertex(d, n, 0, 1);
        indices.insert(indices.end(), {i, j, k, i, k, l});
    }
    void box(V3 lo, V3 hi) {
        // Corners 0 to 3 go round the lo.z face and 4 to 7 round the hi.z face in the same x, y
        // order.
        V3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                   {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        // For this face (b - a) = (0, h, 0) and (c - a) = (w, h, 0) cross to (0, 0, -hw), pointing
        // outward along -Z.
        quad(p[0], p[3], p[2], p[1]);  // -Z
        quad(p[4], p[5], p[6], p[7]);  // +Z
        quad(p[0], p[4], p[7], p[3]);  // -X
        quad(p[1], p[2], p[6], p[5]);  // +X
        quad(p[3], p[7], p[6], p[2]);  // +Y
        quad(p[0], p[1], p[5], p[4]);  // -Y
    }
    // A frustum along +Y from radius r0 at y0 to radius r1 at y1, with caps.
    void frustum(V3 base, float r0, float r1, float height, int sides, bool caps = true) {
        // Y part of the side normal before normalising: r0 0.2, r1 0.12 and height 0.2 give 0.4,
        // tilting the normals upward; a cylinder gives 0.
        float slope = (r0 - r1) / height;
        for (int i = 0; i < sides; i += 1) {
            // Each side is its own quad, but its edge normal n1 matches the next side's n0, so
            // shading stays smooth round the frustum; u runs 0 to 1 around it and v 0 to 1 from
            // bottom to top.
            float a0 = TAU * i / sides, a1 = TAU * (i + 1) / sides;
            V3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
            V3 n0 = unit({d0.x, slope, d0.z}), n1 = unit({d1.x, slope, d1.z});
            uint32_t a = vertex(base + d0 * r0, n0, float(i) / sides, 0), b = vertex(base + d1 * r0, n1, float(i + 1) / sides, 0);
            uint32_t c = vertex(base + d1 * r1 + V3{0, height, 0}, n1, float(i + 1) / sides, 1);
            uint32_t d = vertex(base + d0 * r1 + V3{0, height, 0}, n0, float(i) / sides, 1);
            indices.insert(indices.end(), {a, c, b, a, d, c});
            if (caps) {
                // Caps are fans of one triangle per side with their own down- or up-facing
                // vertices; the top fan is skipped when r1 is 0 because the sides already meet in
                // a point.
                uint32_t center = vertex(base, {0, -1, 0}), e = vertex(base + d0 * r0, {0, -1, 0}), f = vertex(base + d1 * r0, {0, -1, 0});
                indices.insert(indices.end(), {center, e, f});
                if (r1 > 0) {
                    uint32_t top = vertex(base + V3{0, height, 0}, {0, 1, 0});
                    uint32_t g = vertex(base + d0 * r1 + V3{0, height, 0}, {0, 1, 0}), h = vertex(base + d1 * r1 + V3{0, height, 0}, {0, 1, 0});
                    indices.insert(indices.end(), {top, h, g});
                }
            }
        }
    }
    void sphere(V3 center, float radius, int rings, int segments) {
        // Builds a (rings + 1) by (segments + 1) grid with a duplicated seam column and pole rows
        // so UVs reach 1; polar 0 is the +Y pole, and 8 rings with 12 segments give 117 vertices
        // and 576 indices.
        uint32_t first = uint32_t(vertices.size());
        for (int r = 0; r <= rings; r += 1) {
            float polar = 3.14159265f * r / rings;
            for (int s = 0; s <= segments; s += 1) {
                float azimuth = TAU * s / segments;
                V3 n{std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
                vertex(center + n * radius, n, float(s) / segments, float(r) / rings);
            }
        }
        for (int r = 0; r < rings; r += 1)
            for (int s = 0; s < segments; s += 1) {
                // a is grid vertex (r, s) and b the same segment on the next ring; each cell
                // becomes two triangles.
                uint32_t a = first + uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
                indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
            }
    }
    // A ring of the given radius around the X axis, tube radius `thickness`.
    void ring_around_x(float radius, float thickness, int segments, int tube_sides) {
        // The tube's centre circle lies in the YZ plane and each cross-section spans the outward
        // direction and X; 64 segments of 6 sides give 65 * 7 = 455 vertices and 2304 indices.
        uint32_t first = uint32_t(vertices.size());
        for (int i = 0; i <= segments; i += 1) {
            float a = TAU * i / segments;
            V3 center{0, radius * std::cos(a), radius * std::sin(a)};
            V3 out = unit(center);
            for (int j = 0; j <= tube_sides; j += 1) {
                float b = TAU * j / tube_sides;
                V3 n = unit(out * std::cos(b) + V3{1, 0, 0} * std::sin(b));
                vertex(center + n * thickness, n);
            }
        }
        for (int i = 0; i < segments; i += 1)
            for (int j = 0; j < tube_sides; j += 1) {
                uint32_t a = first + uint32_t(i * (tube_sides + 1) + j), b = a + uint32_t(tube_sides + 1);
                indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
    }
};

// Appends the raw bytes of data to buffer 0 and returns a new view covering exactly them; views
// sit back to back, and buffer 0 must exist before the first call.
template <typename T>
int add_view(tinygltf::Model* model, const std::vector<T>& data, int target) {
    tinygltf::Buffer& buffer = model->buffers[0];
    size_t offset = buffer.data.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
    buffer.data.insert(buffer.data.end(), bytes, bytes + data.size() * sizeof(T));
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = data.size() * sizeof(T);
    view.target = target;
    model->bufferViews.push_back(view);
    return int(model->bufferViews.size() - 1);
}

int add_accessor(tinygltf::Model* model, int view, int component_type, int type, size_t count) {
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = component_type;
    accessor.type = type;
    accessor.count = count;
    model->accessors.push_back(accessor);
    return int(model->accessors.size() - 1);
}

bool write_glb(const Builder& mesh, const std::string& path) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "quillmere mesh_generator";
    model.buffers.resize(1);
    std::vector<float> positions, normals, uvs, colors;
    // Bounds start at plus and minus 1e30 so the first vertex sets both; glTF requires min and max
    // on POSITION accessors.
    std::vector<double> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const Model_Vertex& v : mesh.vertices) {
        positions.insert(positions.end(), {v.position.x, v.position.y, v.position.z});
        normals.insert(normals.end(), {v.normal.x, v.normal.y, v.normal.z});
        uvs.insert(uvs.end(), {v.u, v.v});
        colors.insert(colors.end(), {v.color[0], v.color[1], v.color[2], v.color[3]});
        float p[3] = {v.position.x, v.position.y, v.position.z};
        for (int k = 0; k < 3; k += 1) lo[k] = std::fmin(lo[k], p[k]), hi[k] = std::fmax(hi[k], p[k]);
    }
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] = add_accessor(&model, add_view(&model, positions, TINYGLTF_TARGET_ARRAY_BUFFER), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, mesh.vertices.size());
    // back() is the POSITION accessor, which add_accessor has just appended.
    model.accessors.back().minValues = lo;
    model.accessors.back().maxValues = hi;
    primitive.attributes["NORMAL"] = add_accessor(&model, add_view(&model, normals, TINYGLTF_TARGET_ARRAY_BUFFER), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, mesh.vertices.size());
    primitive.attributes["TEXCOORD_0"] = add_accessor(&model, add_view(&model, uvs, TINYGLTF_TARGET_ARRAY_BUFFER), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, mesh.vertices.size());
    primitive.attributes["COLOR_0"] = add_accessor(&model, add_view(&model, colors, TINYGLTF_TARGET_ARRAY_BUFFER), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, mesh.vertices.size());
    primitive.indices = add_accessor(&model, add_view(&model, mesh.indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, mesh.indices.size());
    tinygltf::Mesh gltf_mesh;
    gltf_mesh.primitives.push_back(primitive);
    model.meshes.push_back(gltf_mesh);
    // One node using mesh 0 in one scene marked default, which the converter walks through
    // defaultScene.
    tinygltf::Node node;
    node.mesh = 0;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    tinygltf::TinyGLTF writer;
    // Embeds images and buffers, skips pretty-printing and writes the binary .glb form; false on
    // failure.
    return writer.WriteGltfSceneToFile(&model, path, true, true, false, true);
}

Builder snowball() {
    Builder b;
    b.set_color(0.95f, 0.97f, 1.0f);
    b.sphere({0, 0, 0}, 0.08f, 8, 12);
    return b;
}

Builder cone() {
    Builder b;
    b.set_color(0.15f, 0.15f, 0.15f);
    b.box({-0.25f, 0, -0.25f}, {0.25f, 0.04f, 0.25f});
    b.set_color(1.0f, 0.45f, 0.1f);
    // Three uncapped frusta stacked so each starts where the last ended: 0.04 to 0.24, 0.24 to
    // 0.34, 0.34 to 0.5, narrowing 0.2, 0.12, 0.08 to a point.
    b.frustum({0, 0.04f, 0}, 0.2f, 0.12f, 0.2f, 16, false);
    b.set_color(0.95f, 0.95f, 0.95f);
    b.frustum({0, 0.24f, 0}, 0.12f, 0.08f, 0.1f, 16, false);
    b.set_color(1.0f, 0.45f, 0.1f);
    b.frustum({0, 0.34f, 0}, 0.08f, 0.0f, 0.16f, 16, false);
    return b;
}

Builder blockout_sledge() {
    Builder b;
    b.set_color(0.55f, 0.35f, 0.2f);
    b.box({-0.35f, 0.15f, -0.8f}, {0.35f, 0.22f, 0.8f});  // seat
    b.set_color(0.3f, 0.3f, 0.32f);
    b.box({-0.35f, 0, -0.8f}, {-0.28f, 0.15f, 0.8f});  // runners
    b.box({0.28f, 0, -0.8f}, {0.35f, 0.15f, 0.8f});
    b.box({-0.35f, 0.05f, 0.8f}, {0.35f, 0.3f, 0.9f});  // curled front
    return b;
}

Builder player() {
    // About 1.8 units tall, standing on the origin, facing +Z.
    Builder b;
    b.set_color(0.2f, 0.3f, 0.6f);
    b.box({-0.18f, 0, -0.12f}, {-0.03f, 0.85f, 0.12f});  // legs
    b.box({0.03f, 0, -0.12f}, {0.18f, 0.85f, 0.12f});
    b.set_color(0.8f, 0.2f, 0.2f);
    b.box({-0.25f, 0.85f, -0.15f}, {0.25f, 1.45f, 0.15f});  // coat
    b.box({-0.38f, 0.9f, -0.08f}, {-0.25f, 1.42f, 0.08f});  // arms
    b.box({0.25f, 0.9f, -0.08f}, {0.38f, 1.42f, 0.08f});
    b.set_color(0.95f, 0.8f, 0.7f);
    b.sphere({0, 1.6f, 0}, 0.17f, 8, 12);  // head
    b.set_color(1.0f, 0.5f, 0.1f);
    b.frustum({0, 1.6f, 0.15f}, 0.03f, 0.0f, 0.08f, 8, false);  // a nose pointing up; turned below
    // The uncapped 8-sided nose added exactly 8 * 4 vertices, the last ones in the builder, so
    // only it is turned; this must run before the hat is added.
    for (size_t i = b.vertices.size() - 8 * 4; i < b.vertices.size(); i += 1) {
        Model_Vertex& v = b.vertices[i];
        V3 local = v.position - V3{0, 1.6f, 0.15f};
        // (x, y, z) to (x, -z, y) about the nose base is a proper rotation taking +Y to +Z, so
        // winding and outward normals survive.
        v.position = V3{local.x, -local.z, local.y} + V3{0, 1.6f, 0.15f};  // +Y turned to +Z
        v.normal = {v.normal.x, -v.normal.z, v.normal.y};
    }
    b.set_color(0.9f, 0.9f, 0.95f);
    b.frustum({0, 1.74f, 0}, 0.16f, 0.0f, 0.06f, 12, false);  // woolly hat, top at 1.8
    return b;
}

Builder gizmo_arrow() {
    // Along +X from the origin, two units long.
    Builder b;
    // A shaft 1.7 long plus a 0.3 head make the two units; both parts are capped.
    b.frustum({0, 0, 0}, 0.03f, 0.03f, 1.7f, 12);
    b.frustum({0, 1.7f, 0}, 0.09f, 0.0f, 0.3f, 12);
    for (Model_Vertex& v : b.vertices) {
        // (x, y, z) to (y, -x, z) rotates every vertex and normal so +Y lands on +X, keeping the
        // winding.
        v.position = {v.position.y, -v.position.x, v.position.z};  // +Y turned to +X
        v.normal = {v.normal.y, -v.normal.x, v.normal.z};
    }
    return b;
}

Builder gizmo_circle() {
    Builder b;
    // Radius 2 matches the arrow's length.
    b.ring_around_x(2.0f, 0.025f, 64, 6);
    return b;
}

Builder gizmo_cube() {
    Builder b;  // 6 faces of 4 vertices and 6 indices: 24 and 36
    b.box({-0.15f, -0.15f, -0.15f}, {0.15f, 0.15f, 0.15f});
    return b;
}

Builder pine_tree() {
    Builder b;
    b.frustum({0, 0, 0}, 0.18f, 0.12f, 1.2f, 8);
    // Four capped cones, each 0.9 higher and 0.3 narrower: bases at 1.0, 1.9, 2.8 and 3.7 with
    // radii 1.4 to 0.5, overlapping by 0.6, top at 5.2.
    for (int i = 0; i < 4; i += 1) b.frustum({0, 1.0f + i * 0.9f, 0}, 1.4f - i * 0.3f, 0.0f, 1.5f, 10);
    return b;
}

Builder round_tree() {
    Builder b;
    b.frustum({0, 0, 0}, 0.2f, 0.15f, 1.8f, 8);
    // The crown spans y 1.3 to 3.9, so it covers the top of the trunk, which ends at 1.8.
    b.sphere({0, 2.6f, 0}, 1.3f, 8, 12);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mesh_generator RESOURCE_DIR\n");
        return 2;
    }
    std::string root = argv[1];
    // Every model is built up front, before any file is written.
    struct Item { const char* name; Builder mesh; };
    Item items[] = {
        {"meshes/snowball.glb", snowball()},       {"meshes/cone.glb", cone()},
        {"meshes/blockout_sledge.glb", blockout_sledge()}, {"meshes/player.glb", player()},
        {"meshes/pine_tree_01.glb", pine_tree()},  {"meshes/tree_01.glb", round_tree()},
        {"editor/gizmo_arrow.glb", gizmo_arrow()}, {"editor/gizmo_circle.glb", gizmo_circle()},
        {"editor/gizmo_cube.glb", gizmo_cube()},
    };
    for (const Item& item : items) {
        // Paths are relative to the resource root; the first failed write stops the run and keeps
        // the files already written.
        if (!write_glb(item.mesh, root + "/" + item.name)) {
            std::fprintf(stderr, "error: could not write %s\n", item.name);
            return 1;
        }
        std::printf("%s: %zu vertices, %zu indices\n", item.name, item.mesh.vertices.size(), item.mesh.indices.size());
    }
    return 0;
}
