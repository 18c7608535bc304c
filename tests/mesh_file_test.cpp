/*
 * Tests the mesh file reader and writer. A packed cube file parses to 24 vertices and 36 indices
 * and writes back byte for byte, and an empty mesh is a lone 28-byte header. Damaged input is
 * refused with a message and an empty mesh. Only a wrong magic or empty input is reported as not a
 * mesh file; every other refusal gives the other message.
 */
#include <gtest/gtest.h>

#include "assets/mesh_file.h"
#include "platform/package.h"

TEST(Mesh_File, PackedGizmoCubeIsAConvertedMesh) {
    bool found = false;
    std::string_view bytes = find_packed_file("editor/gizmo_cube.glb", &found);
    ASSERT_TRUE(found);
    // The size breaks down as 1324 = the 28-byte header + 24 vertices × 48 bytes + 36 indices × 4
    // bytes.
    EXPECT_EQ(bytes.size(), 1324u);
    EXPECT_EQ(bytes.substr(0, 4), "MESH");
    CPU_Mesh mesh;
    std::string error;
    ASSERT_TRUE(read_mesh_file(bytes, &mesh, &error)) << error;
    EXPECT_EQ(mesh.vertex_buffer.size(), 24u);
    EXPECT_EQ(mesh.index_buffer.size(), 36u);
    for (u32 index : mesh.index_buffer) EXPECT_LT(index, 24u);
    EXPECT_EQ(write_mesh_file(mesh), bytes);
}

TEST(Mesh_File, EmptyMeshReadsAsEmpty) {
    std::string bytes = write_mesh_file(CPU_Mesh{});
    ASSERT_EQ(bytes.size(), 28u);
    CPU_Mesh mesh;
    std::string error;
    EXPECT_TRUE(read_mesh_file(bytes, &mesh, &error));
    EXPECT_TRUE(mesh.vertex_buffer.empty() && mesh.index_buffer.empty());
}

TEST(Mesh_File, RefusesWrongMagicVersionAndTruncation) {
    CPU_Mesh mesh;
    mesh.vertex_buffer.resize(3);
    mesh.index_buffer = {0, 1, 2};
    std::string good = write_mesh_file(mesh);
    // That makes 28 + 12 + 144 = 184 bytes: the header, three 4-byte indices and three 48-byte
    // vertices.
    ASSERT_EQ(good.size(), 28u + 3 * 4 + 3 * 48);
    std::string wrong_version = good;
    wrong_version[4] = 2;
    std::string huge_counts = good;
    // Bytes 12 to 27 hold the counts. Set to all 0xFF, they claim far more data than the 184 bytes
    // hold.
    for (int i = 12; i < 28; i += 1) huge_counts[size_t(i)] = char(0xFF);
    struct Case { const char* what; std::string bytes; const char* error; };
    const Case cases[] = {
        {"wrong magic", "MASH" + good.substr(4), "Not a mesh file."},
        {"empty", "", "Not a mesh file."},
        {"wrong version", wrong_version, "New meshes are not supported here yet."},
        {"header cut", good.substr(0, 20), "New meshes are not supported here yet."},
        {"vertices cut", good.substr(0, good.size() - 1), "New meshes are not supported here yet."},
        {"counts beyond any file", huge_counts, "New meshes are not supported here yet."},
    };
    for (const Case& c : cases) {
        std::string piece = c.bytes;  // its own allocation, so an overread is caught
        CPU_Mesh read;
        std::string error;
        EXPECT_FALSE(read_mesh_file(piece, &read, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(read.vertex_buffer.empty() && read.index_buffer.empty()) << c.what;
    }
}
