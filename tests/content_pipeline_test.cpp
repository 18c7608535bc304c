// The build's content tools on a resource tree of their own: a model dropped into
// the tree is converted and packed under its .glb name with no other step.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "assets/mesh_file.h"
#include "platform/package.h"
#include "platform/file_system.h"
#include "test_support.h"

TEST(Content_Pipeline, NewModelIsConvertedAndPackedUnderItsName) {
    Temporary_Directory directory;
    namespace fs = std::filesystem;
    fs::path resource = fs::path(directory.path) / "resource", cache = fs::path(directory.path) / "cache";
    fs::create_directories(resource / "props");
    fs::create_directories(resource / "textures");
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "root/resource/meshes/cone.glb", resource / "props/new_thing.glb");
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "root/resource/textures/reticle.png", resource / "textures/reticle.png");

    std::string output;
    // Both tools run with the temporary directory as their working directory, so the relative
    // resource/ and cache/ paths resolve inside it. The single quotes keep a tool path that
    // contains spaces as one word.
    ASSERT_EQ(run_command(std::string("'") + QM_MESH_CONVERTER + "' resource/props/new_thing.glb cache/props/new_thing.mesh",
                          directory.path, &output),
              0)
        << output;
    ASSERT_EQ(run_command(std::string("'") + QM_PACKER + "' package.bin cache resource", directory.path, &output), 0) << output;

    std::string packed = read_file_or_empty(directory.path + "/package.bin");
    Packed_File_Table table;
    ASSERT_TRUE(parse_packed_region({reinterpret_cast<const u8*>(packed.data()), packed.size()}, &table, false));
    // The model is listed under its source .glb name even though what the converter wrote is a
    // .mesh file.
    ASSERT_EQ(table.files.count("props/new_thing.glb"), 1u);
    EXPECT_EQ(table.files.count("textures/reticle.png"), 1u);
    std::string_view bytes = table.files.at("props/new_thing.glb");
    // The packed bytes under that name are the converted mesh from cache, not the copied model.
    EXPECT_EQ(bytes, read_file_or_empty((cache / "props/new_thing.mesh").string()));

    CPU_Mesh mesh;
    std::string error;
    ASSERT_TRUE(read_mesh_file(bytes, &mesh, &error)) << error;
    EXPECT_GT(mesh.vertex_buffer.size(), 0u);
    EXPECT_EQ(mesh.index_buffer.size() % 3, 0u);
    // Each index must fall inside the vertex buffer, and the index count must make whole
    // triangles. ASSERT stops at the first bad index.
    for (u32 index : mesh.index_buffer) ASSERT_LT(index, mesh.vertex_buffer.size());
}
