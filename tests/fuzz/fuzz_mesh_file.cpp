// Mesh cache files of any bytes: refused or read, never read outside.
#include <string>

#include "assets/mesh_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CPU_Mesh mesh;
    std::string error;
    if (read_mesh_file(bytes, &mesh, &error) && write_mesh_file(mesh) != bytes.substr(0, 28 + mesh.index_buffer.size() * 4 + mesh.vertex_buffer.size() * 48))
        __builtin_trap();
    return 0;
}
