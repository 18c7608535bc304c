/*
 * Reads and writes mesh cache files. The writer appends the tag, version and two counts, then the
 * raw index and vertex arrays. The reader checks the tag, the version and the lengths before
 * copying the same arrays back.
 */
#include "assets/mesh_file.h"

#include <cstring>

namespace {

// memcpy rather than a pointer cast: the header fields sit at offsets 4, 12 and 20, which are not
// aligned for u64.
u64 read_u64(const char* at) {
    u64 value;
    std::memcpy(&value, at, 8);
    return value;
}

void put_u64(std::string* out, u64 value) { out->append(reinterpret_cast<const char*>(&value), 8); }

}  // namespace

bool read_mesh_file(std::string_view bytes, CPU_Mesh* mesh, std::string* error) {
    *mesh = {};
    if (bytes.size() < 4 || bytes.substr(0, 4) != "MESH") {
        *error = "Not a mesh file.";
        return false;
    }
    if (bytes.size() < MESH_FILE_HEADER_SIZE || read_u64(bytes.data() + 4) != 1) {
        *error = "New meshes are not supported here yet.";
        return false;
    }
    // The counts follow the 4-byte tag and the 8-byte version and end at byte 28, the header size.
    u64 vertex_count = read_u64(bytes.data() + 12);
    u64 index_count = read_u64(bytes.data() + 20);
    // The index check runs first, so index_count * 4 is at most `available` and the subtraction
    // cannot wrap; e.g. 100 bytes left and 10 indices leave 60 bytes, room for one 48-byte vertex.
    u64 available = bytes.size() - MESH_FILE_HEADER_SIZE;
    // Compare by division so that huge counts cannot overflow the size check.
    if (index_count > available / 4 || vertex_count > (available - index_count * 4) / sizeof(Vertex)) {
        *error = "New meshes are not supported here yet.";
        return false;
    }
    const char* at = bytes.data() + MESH_FILE_HEADER_SIZE;
    // An empty array has no storage to copy into.
    mesh->index_buffer.resize(index_count);
    if (index_count) std::memcpy(mesh->index_buffer.data(), at, index_count * 4);
    at += index_count * 4;
    mesh->vertex_buffer.resize(vertex_count);
    if (vertex_count) std::memcpy(static_cast<void*>(mesh->vertex_buffer.data()), at, vertex_count * sizeof(Vertex));
    return true;
}

std::string write_mesh_file(const CPU_Mesh& mesh) {
    // Written in the order read_mesh_file expects: tag, version 1, vertex count, index count, then
    // the indices before the vertices.
    std::string out = "MESH";
    put_u64(&out, 1);
    put_u64(&out, mesh.vertex_buffer.size());
    put_u64(&out, mesh.index_buffer.size());
    if (!mesh.index_buffer.empty()) out.append(reinterpret_cast<const char*>(mesh.index_buffer.data()), mesh.index_buffer.size() * 4);
    if (!mesh.vertex_buffer.empty())
        out.append(reinterpret_cast<const char*>(mesh.vertex_buffer.data()), mesh.vertex_buffer.size() * sizeof(Vertex));
    return out;
}
