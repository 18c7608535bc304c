// Build step: converts a glTF 2.0 binary file (.glb) into a mesh cache file.
// Every triangle primitive of the default scene is merged into one triangle list,
// with node transforms applied; vertex colours come from COLOR_0 or are white.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <tiny_gltf.h>

#include "assets/mesh_file.h"

namespace {

// Element (row, col) sits at m[col * 4 + row], so the translation column occupies m[12] to m[14].
struct Matrix { double m[16]; };  // column-major, as glTF stores it

Matrix identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// Returns a times b, each result column c and row summing a's row against b's column; called as
// parent times child, so the child's transform applies to a point first.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int c = 0; c < 4; c += 1)
        for (int row = 0; row < 4; row += 1) {
            double sum = 0;
            for (int k = 0; k < 4; k += 1) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

// An explicit 16-value matrix wins; otherwise builds T * R * S, so a point is scaled, then
// rotated, then translated, and any part left out stays identity.
Matrix node_matrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        Matrix m;
        for (int i = 0; i < 16; i += 1) m.m[i] = node.matrix[i];
        return m;
    }
    Matrix t = identity(), r = identity(), s = identity();
    if (node.translation.size() == 3) t.m[12] = node.translation[0], t.m[13] = node.translation[1], t.m[14] = node.translation[2];
    if (node.rotation.size() == 4) {
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        // Quaternion (x, y, z, w) to rotation matrix, written column by column; the identity
        // quaternion (0, 0, 0, 1) yields the identity matrix.
        r = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
              2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
              2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1}};
    }
    if (node.scale.size() == 3) s.m[0] = node.scale[0], s.m[5] = node.scale[1], s.m[10] = node.scale[2];
    return multiply(t, multiply(r, s));
}

// Reads component `component` of element `index` as a float, normalising integers
// where the accessor says so.
bool read_component(const tinygltf::Model& model, const tinygltf::Accessor& accessor, size_t index, int component, float* out) {
    // An out-of-range view or buffer index yields false instead of indexing past the model's
    // vectors.
    if (accessor.bufferView < 0 || accessor.bufferView >= int(model.bufferViews.size())) return false;
    const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
    if (view.buffer < 0 || view.buffer >= int(model.buffers.size())) return false;
    const tinygltf::Buffer& buffer = model.buffers[view.buffer];
    int component_size = tinygltf::GetComponentSizeInBytes(accessor.componentType);
    int components = tinygltf::GetNumComponentsInType(accessor.type);
    // Unknown component types or element types, or a component beyond the element's width, read
    // nothing.
    if (component_size <= 0 || components <= 0 || component >= components) return false;
    // A zero byteStride means tightly packed elements: a float VEC3 steps 12 bytes.
    size_t stride = view.byteStride ? view.byteStride : size_t(component_size * components);
    // For example view offset 0, accessor offset 8, element 2 at stride 12 and component 1 of a
    // float give 8 + 24 + 4 = 36.
    size_t offset = view.byteOffset + accessor.byteOffset + index * stride + size_t(component * component_size);
    if (offset + size_t(component_size) > buffer.data.size()) return false;
    const unsigned char* at = buffer.data.data() + offset;
    switch (accessor.componentType) {
        // memcpy reads the value even when the offset is not float-aligned.
        case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(out, at, 4); return true;
        // Normalised bytes map 0..255 onto 0..1, so 255 becomes 1.0; otherwise the raw integer is
        // kept.
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: *out = accessor.normalized ? at[0] / 255.0f : at[0]; return true;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            *out = accessor.normalized ? v / 65535.0f : v;
            return true;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            *out = float(v);
            return true;
        }
        default: return false;
    }
}

// Null when the primitive lacks the attribute or names an accessor index outside the model.
const tinygltf::Accessor* attribute(const tinygltf::Model& model, const tinygltf::Primitive& primitive, const char* name) {
    auto found = primitive.attributes.find(name);
    if (found == primitive.attributes.end() || found->second < 0 || found->second >= int(model.accessors.size())) return nullptr;
    return &model.accessors[found->second];
}

bool add_primitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, const Matrix& transform, CPU_Mesh* mesh) {
    // Mode -1 is accepted like an explicit triangle list; other modes, and primitives without
    // POSITION, are skipped without failing the conversion.
    if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES) return true;  // only triangle lists
    const tinygltf::Accessor* positions = attribute(model, primitive, "POSITION");
    if (!positions) return true;
    const tinygltf::Accessor* normals = attribute(model, primitive, "NORMAL");
    const tinygltf::Accessor* texcoords = attribute(model, primitive, "TEXCOORD_0");
    const tinygltf::Accessor* colors = attribute(model, primitive, "COLOR_0");
    // Offsets this primitive's indices by the vertices already merged: with 24 vertices present,
    // its index 0 becomes 24.
    uint32_t base = uint32_t(mesh->vertex_buffer.size());
    const double* m = transform.m;
    for (size_t i = 0; i < positions->count; i += 1) {
        // Defaults stand in for missing optional attributes and for optional reads that fail:
        // normal up, zero UV, opaque white.
        float p[3] = {0, 0, 0}, n[3] = {0, 1, 0}, uv[2] = {0, 0}, c[4] = {1, 1, 1, 1};
        for (int k = 0; k < 3; k += 1)
            if (!read_component(model, *positions, i, k, &p[k])) return false;
        if (normals)
            for (int k = 0; k < 3; k += 1) read_component(model, *normals, i, k, &n[k]);
        if (texcoords)
            for (int k = 0; k < 2; k += 1) read_component(model, *texcoords, i, k, &uv[k]);
        if (colors) {
            int count = tinygltf::GetNumComponentsInType(colors->type);
            // A VEC3 COLOR_0 fills three channels and leaves alpha at 1.
            for (int k = 0; k < count && k < 4; k += 1) read_component(model, *colors, i, k, &c[k]);
        }
        Vertex v;
        v.position = {float(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]), float(m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]),
                      float(m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14])};
        // Normals use only the upper 3x3, without translation, and are renormalised after scaling.
        Vector3 normal{float(m[0] * n[0] + m[4] * n[1] + m[8] * n[2]), float(m[1] * n[0] + m[5] * n[1] + m[9] * n[2]),
                       float(m[2] * n[0] + m[6] * n[1] + m[10] * n[2])};
        v.normal = normalize(normal);
        v.uv_x = uv[0];
        v.uv_y = uv[1];
        v.color = {c[0], c[1], c[2], c[3]};
        mesh->vertex_buffer.push_back(v);
    }
    if (primitive.indices >= 0 && primitive.indices < int(model.accessors.size())) {
        const tinygltf::Accessor& indices = model.accessors[primitive.indices];
        for (size_t i = 0; i < indices.count; i += 1) {
            float value = 0;
            // An index at or past this primitive's vertex count fails: with 3 positions, index 3
            // is rejected.
            if (!read_component(model, indices, i, 0, &value) || value >= float(positions->count)) return false;
            mesh->index_buffer.push_back(base + uint32_t(value));
        }
    } else {
        for (uint32_t i = 0; i < positions->count; i += 1) mesh->index_buffer.push_back(base + i);
    }
    return true;
}

bool add_node(const tinygltf::Model& model, int index, const Matrix& parent, CPU_Mesh* mesh, int depth) {
    // Bad node indices and nesting deeper than 64 fail, which also stops a node listed among its
    // own descendants from recursing forever.
    if (index < 0 || index >= int(model.nodes.size()) || depth > 64) return false;
    const tinygltf::Node& node = model.nodes[index];
    // Accumulates parent times local, so children inherit the full transform; the first failure
    // anywhere unwinds the whole walk.
    Matrix transform = multiply(parent, node_matrix(node));
    if (node.mesh >= 0 && node.mesh < int(model.meshes.size()))
        for (const tinygltf::Primitive& primitive : model.meshes[node.mesh].primitives)
            if (!add_primitive(model, primitive, transform, mesh)) return false;
    for (int child : node.children)
        if (!add_node(model, child, transform, mesh, depth + 1)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mesh_converter INPUT.glb OUTPUT.mesh\n");
        return 2;
    }
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    if (!loader.LoadBinaryFromFile(&model, &error, &warning, argv[1])) {
        std::fprintf(stderr, "error: %s is not a readable glTF binary file: %s\n", argv[1], error.c_str());
        return 1;
    }
    CPU_Mesh mesh;
    bool ok = true;
    if (!model.scenes.empty()) {
        // Falls back to scene 0 when defaultScene is unset or out of range.
        int scene = model.defaultScene >= 0 && model.defaultScene < int(model.scenes.size()) ? model.defaultScene : 0;
        // ok && stops visiting further nodes after the first failure.
        for (int node : model.scenes[scene].nodes) ok = ok && add_node(model, node, identity(), &mesh, 0);
    } else {
        // A file without scenes still converts: every primitive of every mesh, untransformed.
        for (const tinygltf::Mesh& m : model.meshes)
            for (const tinygltf::Primitive& primitive : m.primitives) ok = ok && add_primitive(model, primitive, identity(), &mesh);
    }
    if (!ok) {
        // Bad node indices, too-deep nesting and out-of-range indices all end in this one message.
        std::fprintf(stderr, "error: %s has accessors outside its buffers\n", argv[1]);
        return 1;
    }
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
    std::string bytes = write_mesh_file(mesh);
    // Writes a .partial file and renames it afterwards, so the output path never holds a
    // half-written mesh.
    std::string temporary = std::string(argv[2]) + ".partial";
    std::ofstream out(temporary, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // A failed write returns before the rename, leaving any earlier file at the output path in
    // place.
    if (!out) return 1;
    std::filesystem::rename(temporary, argv[2]);
    std::printf("%s: %zu vertices, %zu indices\n", argv[2], mesh.vertex_buffer.size(), mesh.index_buffer.size());
    return 0;
}
