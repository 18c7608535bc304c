#pragma once
// Mesh cache files: "MESH", version 1, vertex count, index count (u64 each,
// little-endian), then the u32 indices, then the 48-byte vertices.
#include <string>
#include <string_view>
#include <vector>

#include "entity/brush.h"

constexpr u64 MESH_FILE_HEADER_SIZE = 28;

struct CPU_Mesh {
    std::vector<Vertex> vertex_buffer;
    std::vector<u32> index_buffer;
};

// False with an empty mesh for bytes that are not a version-1 mesh file or are
// shorter than their counts require; `error` then says why.
bool read_mesh_file(std::string_view bytes, CPU_Mesh* mesh, std::string* error);
std::string write_mesh_file(const CPU_Mesh& mesh);
