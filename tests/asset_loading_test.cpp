// Textures, meshes and sprites loaded onto a real device (Mesa's software
// rasteriser under Xvfb, validation layer loaded: any report fails a test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/default_assets.h"
#include "render/brush_mesh.h"
#include "render/mesh.h"
#include "assets/sprite.h"
#include "render/texture.h"
#include "render/gpu_allocator.h"
#include "game/input.h"
#include "platform/window_input.h"
#include "entity/brush_geometry.h"
#include "assets/entity_text.h"
#include "render/gpu_buffer.h"
#include "render/minimal_frame.h"
#include "renderer_fixture.h"
#include "test_support.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Each test needs DISPLAY and the brought-up assets. The report count is sampled after start-up,
// so TearDown fails a test only for validation reports raised by its own body.
class Assets_On_Device : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "these tests need an X server (Xvfb) named by DISPLAY";
        ASSERT_TRUE(bring_up_assets());
        validation_reports_before = vulkan_validation_message_count;
    }
    void TearDown() override { EXPECT_EQ(vulkan_validation_message_count, validation_reports_before) << "validation reported problems"; }
    u64 validation_reports_before = 0;
};

// The write callback for stb_image_write: the context is the std::string being built, and each
// chunk the encoder hands over is appended in order.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), size_t(size));
}

// A PNG of one colour, made in memory.
std::string solid_png(int width, int height, const u8 rgba[4]) {
    // The four channels repeat across the buffer, so byte i takes rgba[i % 4]; for example, byte 6
    // is channel 2 of the second pixel. Rows are packed tightly, with a stride of width * 4.
    std::vector<u8> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 1) pixels[i] = rgba[i % 4];
    std::string png;
    stbi_write_png_to_func(append_bytes, &png, width, height, 4, pixels.data(), width * 4);
    return png;
}

// Copies one texel of a mip level back to the host; the level is shader-read-only
// before and after.
bool read_texel(Texture* texture, u32 level, u8 rgba[4]) {
    Vulkan_Context* vk = &vulkan_context;
    GPU_Buffer buffer;
    // A 256-byte buffer from the linear staging allocator; only the first four bytes are read
    // back.
    if (!create_buffer_linear(vk, &vk->allocators.staging, 256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, "texel readback", &buffer)) return false;
    VkCommandBuffer commands = begin_immediate_commands(vk);
    // Moves just this level from shader-read-only to transfer source, and makes the copy wait
    // until fragment-shader reads have finished.
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture->handle;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
    vkd.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                             &barrier);
    // With zero offsets this reads texel (0, 0) of the level, and the four RGBA8 bytes land at the
    // start of the buffer.
    VkBufferImageCopy copy = {};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    copy.imageExtent = {1, 1, 1};
    vkd.vkCmdCopyImageToBuffer(commands, texture->handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.handle, 1, &copy);
    // The same barrier is reused with layouts and access masks reversed, so the level is
    // shader-read-only again, as the function promises.
    std::swap(barrier.oldLayout, barrier.newLayout);
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkd.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                             &barrier);
    // submit_immediately waits for the queue, so the copy has finished before allocation.ptr is
    // read.
    submit_immediately(vk, commands);
    std::memcpy(rgba, buffer.allocation.ptr, 4);
    destroy_buffer(vk, &buffer, &vk->allocators.staging, GPU_Allocator_Type::Linear);
    // Rewinds the whole staging allocator so repeated readbacks do not use it up; this relies on
    // nothing else being held in staging at this point.
    linear_reset(&vk->allocators.staging);
    return true;
}

}  // namespace

// Checks the registry after start-up. The name "reticle" resolves to the sprite rather than its
// texture, the sprite's atlas points at reticle.png, and "uibox" lives in the "default" atlas over
// the white texture.
TEST_F(Assets_On_Device, StartUpRegistersTheBuiltInAssets) {
    Generic_Asset reticle = find_asset("reticle");
    ASSERT_EQ(reticle.type, Asset_Type::Sprite);  // the sprite took the name over from its atlas
    const Sprite* reticle_sprite = get_asset(&sprite_storage, reticle);
    ASSERT_NE(reticle_sprite, nullptr);
    EXPECT_EQ(reticle_sprite->size.x, 64.0f);
    EXPECT_EQ(reticle_sprite->size.y, 64.0f);
    const Sprite_Atlas* reticle_atlas = get_asset(&sprite_atlas_storage, reticle_sprite->atlas);
    ASSERT_NE(reticle_atlas, nullptr);
    EXPECT_EQ(reticle_atlas->texture, find_asset("reticle.png"));
    const Texture* reticle_texture = get_asset(&texture_storage, reticle_atlas->texture);
    ASSERT_NE(reticle_texture, nullptr);
    EXPECT_EQ(reticle_texture->width, 64u);
    EXPECT_EQ(reticle_texture->height, 64u);

    const Sprite* uibox = get_asset(&sprite_storage, find_sprite("uibox"));
    ASSERT_NE(uibox, nullptr);
    EXPECT_EQ(Generic_Asset(uibox->atlas), find_sprite_atlas("default"));
    const Sprite_Atlas* default_atlas = get_asset(&sprite_atlas_storage, uibox->atlas);
    ASSERT_NE(default_atlas, nullptr);
    EXPECT_EQ(Generic_Asset(default_atlas->texture), find_asset("texture:white"));

    const Texture* white = get_asset(&texture_storage, find_asset("texture:white"));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->width, 2u);
    EXPECT_EQ(white->mip_count, 1u);
    EXPECT_NE(white->descriptor_set, VK_NULL_HANDLE);
    // Both default textures need a descriptor set so they can be bound.
    for (Generic_Asset texture : {Generic_Asset(default_assets.texture), Generic_Asset(default_assets.blockout_texture)}) {
        const Texture* loaded = get_asset(&texture_storage, texture);
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded->descriptor_set, VK_NULL_HANDLE);
    }
    EXPECT_EQ(default_texture.handle, get_asset(&texture_storage, default_assets.texture)->handle);

    // Every built-in mesh must load with a vertex buffer and an index count that is a non-zero
    // multiple of three, one triangle per three indices.
    for (const char* name : {"meshes/snowball.glb", "meshes/cone.glb", "meshes/blockout_sledge.glb", "editor/gizmo_arrow.glb",
                             "editor/gizmo_circle.glb", "editor/gizmo_cube.glb"}) {
        Generic_Asset handle = load_mesh(name);
        EXPECT_EQ(handle.type, Asset_Type::Mesh) << name;
        const Mesh* mesh = get_asset(&mesh_storage, handle);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_NE(mesh->vertex_buffer.handle, VK_NULL_HANDLE) << name;
        EXPECT_GT(mesh->index_count, 0u) << name;
        EXPECT_EQ(mesh->index_count % 3, 0u) << name;
    }
    EXPECT_EQ(Generic_Asset(default_assets.cone), find_asset("meshes/cone.glb"));
    const Mesh* cube = get_asset(&mesh_storage, find_asset("editor/gizmo_cube.glb"));
    // 24 vertices is 6 faces of 4 corners each, and 36 indices is 6 faces × 2 triangles × 3.
    EXPECT_EQ(cube->vertex_count, 24u);
    EXPECT_EQ(cube->index_count, 36u);
}

TEST_F(Assets_On_Device, TextureIsDecodedOnceAndGetsItsFullMipChain) {
    // Start-up may have loaded it already (it is the particles' texture).
    u64 decoded_before = texture_decode_count;
    // Start-up may already have decoded this file, so the first load adds at most one decode. The
    // second load must return the same handle and decode nothing.
    Generic_Asset first = load_texture("particle_sand.png");
    ASSERT_EQ(first.type, Asset_Type::Texture);
    u64 decoded_after_first = texture_decode_count;
    EXPECT_LE(decoded_after_first, decoded_before + 1);
    EXPECT_EQ(load_texture("particle_sand.png"), first);
    EXPECT_EQ(texture_decode_count, decoded_after_first);

    // Every level of a one-colour image holds that colour once the blits ran.
    const u8 colour[4] = {200, 100, 50, 255};
    struct Case {
        const char* name;
        int width, height;
        u32 levels;
    };
    // The level count is floor(log2(max(w, h))) + 1. So 256×128 gives 9, 1×1 gives 1, and 5×3
    // gives floor(log2 5) + 1 = 3.
    for (const Case& c : {Case{"test_wide.png", 256, 128, 9}, Case{"test_dot.png", 1, 1, 1}, Case{"test_odd.png", 5, 3, 3}}) {
        Generic_Asset handle = load_texture_from_bytes(c.name, solid_png(c.width, c.height, colour));
        Texture* texture = get_asset(&texture_storage, handle);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->mip_count, c.levels) << c.name;
        EXPECT_EQ(texture->format, VK_FORMAT_R8G8B8A8_SRGB) << c.name;
        // The decoded RGBA8 bytes stay on the host; for 256×128 that is 256 * 128 * 4 = 131072.
        EXPECT_EQ(texture->cpu_data.count, s64(c.width) * c.height * 4) << c.name;
        u8 texel[4] = {};
        // Reads the smallest level. This level is only filled by the blits, and the tolerance of 2
        // allows for their rounding.
        ASSERT_TRUE(read_texel(texture, c.levels - 1, texel));
        for (int i = 0; i < 4; i += 1) EXPECT_NEAR(texel[i], colour[i], 2) << c.name << " channel " << i;
    }
}

TEST_F(Assets_On_Device, FontAtlasConfigurationKeepsOneLevelAndUnorm) {
    // Overrides the configuration for this one name before it is loaded; the test only checks the
    // level count, format and descriptor set that result.
    set_texture_config("test_font_atlas.png", {false, 1, VK_FORMAT_R8G8B8A8_UNORM, "textures/", true});
    const u8 colour[4] = {10, 20, 30, 40};
    const Texture* atlas = get_asset(&texture_storage, load_texture_from_bytes("test_font_atlas.png", solid_png(128, 64, colour)));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->mip_count, 1u);
    EXPECT_EQ(atlas->format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(atlas->descriptor_set, VK_NULL_HANDLE);
}

TEST_F(Assets_On_Device, UnreadableTexturesLogAndRegisterNothing) {
    struct Case {
        const char* name;
        bool in_package;
        std::string bytes;
    };
    // Two failure paths: a file absent from the package, and bytes that begin like a PNG but stop.
    // Both must log an STBI error naming the path under "textures/", even the load from bytes.
    for (const Case& c : {Case{"no_such_texture.png", true, ""}, Case{"test_not_a_png.png", false, "\x89PNG but then nothing"}}) {
        Log_Recorder log;
        u64 textures_before = texture_storage.slots.size();
        Generic_Asset handle = c.in_package ? load_texture(c.name) : load_texture_from_bytes(c.name, c.bytes);
        EXPECT_EQ(handle.type, Asset_Type::None) << c.name;
        EXPECT_EQ(handle.id, INVALID_HANDLE_ID) << c.name;
        EXPECT_EQ(find_asset(c.name).type, Asset_Type::None) << c.name;
        // The slot count must not grow, which shows the failed load registered nothing.
        EXPECT_EQ(texture_storage.slots.size(), textures_before) << c.name;
        bool logged = false;
        for (const Logged_Message& message : log.messages)
            logged |= message.section == "STBI" && (message.flags & ERROR) &&
                      message.text.find(std::string("returned null pointer for image 'textures/") + c.name + "'") != std::string::npos;
        EXPECT_TRUE(logged) << log.all();
    }
}

TEST_F(Assets_On_Device, MeshesThatCannotBeReadGiveTheInvalidHandle) {
    Log_Recorder log;
    // A file that exists but is not a mesh is logged and left unregistered, and a missing name
    // gives the invalid id.
    EXPECT_EQ(load_mesh("materials/tree.mat").type, Asset_Type::None);  // a packed file that is not a mesh
    EXPECT_TRUE(log.contains("Not a mesh file."));
    EXPECT_EQ(find_asset("materials/tree.mat").type, Asset_Type::None);
    EXPECT_EQ(load_mesh("missing").id, INVALID_HANDLE_ID);

    // An empty CPU mesh uploads successfully and creates no vertex buffer.
    Mesh empty;
    EXPECT_TRUE(upload_mesh(CPU_Mesh{}, "empty", &empty));
    EXPECT_EQ(empty.index_count, 0u);
    EXPECT_EQ(empty.vertex_buffer.handle, VK_NULL_HANDLE);
}

TEST_F(Assets_On_Device, EntityTextResolvesMeshNamesThroughTheLoader) {
    const char* text =
        "3|0\n"
        "TYPE(Mesh_Entity)\n"
        "mesh = A(meshes/cone.glb)\n";
    // The entity text fills slot 3, so at least four slots must come back.
    std::vector<Slot> slots = read_entities({Serialized_Entity{"levels/x/3_0.txt", text}});
    ASSERT_GE(slots.size(), 4u);
    Mesh_Entity& entity = *reinterpret_cast<Mesh_Entity*>(&slots[3].data.data);
    EXPECT_EQ(Generic_Asset(entity.mesh), find_asset("meshes/cone.glb"));
    EXPECT_NE(get_asset(&mesh_storage, entity.mesh), nullptr);
    EXPECT_NE(write_entity_text(3, slots[3]).find("mesh = A(meshes/cone.glb)\n"), std::string::npos);

    // On writing, an id with no registry entry becomes A(missing) rather than failing.
    entity.mesh.id = 100000;  // a handle no registry entry holds
    EXPECT_NE(write_entity_text(3, slots[3]).find("mesh = A(missing)\n"), std::string::npos);
}

TEST_F(Assets_On_Device, ReplacedBrushMeshesLiveUntilTheirFrameIsReleased) {
    Brush brush = make_box_brush(2);
    rebuild_brush(&brush);
    update_brush_mesh(&brush);
    // A copy of the mesh, so its old buffer handles can be compared after the rebuild replaces the
    // registry entry.
    Mesh first = *get_asset(&mesh_storage, brush.cache.mesh);
    ASSERT_NE(first.vertex_buffer.handle, VK_NULL_HANDLE);
    EXPECT_EQ(first.index_count, 36u);

    GPU_Frame& frame = render_context.gpu_frames[render_context.gpu_frame_current];
    size_t pending_before = frame.transient_buffers.size();
    // Rebuilding a dirty brush replaces its mesh. The old vertex and index buffers are queued as
    // two entries on the current frame's transient list, vertex buffer first, while the new mesh
    // gets its own buffer.
    brush.is_dirty = true;
    rebuild_brush(&brush);
    update_brush_mesh(&brush);
    ASSERT_EQ(frame.transient_buffers.size(), pending_before + 2);
    EXPECT_EQ(frame.transient_buffers[pending_before].buffer.handle, first.vertex_buffer.handle);
    EXPECT_NE(get_asset(&mesh_storage, brush.cache.mesh)->vertex_buffer.handle, VK_NULL_HANDLE);

    // Two frames later both frames have been released and the old buffers are gone.
    for (int i = 0; i < 4; i += 1) {
        // Window messages are pumped so the loop keeps running. The frame reference is to the same
        // slot in gpu_frames, so its list can be checked after it comes round again.
        pump_window_messages(&main_window, &input.reports);
        draw_clear_frame(&vulkan_context, &render_context);
    }
    EXPECT_EQ(frame.transient_buffers.size(), 0u);
    // Frees the brush and releases its handed-back mesh, so nothing carries over into later tests.
    brush_free(&brush);
    release_handed_back_brush_meshes();
}

TEST_F(Assets_On_Device, AFreedBrushHandsItsMeshBackForDeferredRelease) {
    Brush brush = make_box_brush(2);
    rebuild_brush(&brush);
    update_brush_mesh(&brush);
    ASSERT_NE(brush_mesh(brush), nullptr);
    Asset<Asset_Type::Mesh> handle = brush.cache.mesh;
    Mesh mesh = *brush_mesh(brush);

    GPU_Frame& frame = render_context.gpu_frames[render_context.gpu_frame_current];
    size_t pending_before = frame.transient_buffers.size();
    // brush_free only hands the mesh back: it stays registered until
    // release_handed_back_brush_meshes unregisters it and queues its vertex and index buffers, in
    // that order, on the current frame.
    brush_free(&brush);
    EXPECT_NE(get_asset(&mesh_storage, handle), nullptr);  // until the renderer takes it back
    release_handed_back_brush_meshes();
    EXPECT_EQ(get_asset(&mesh_storage, handle), nullptr);
    ASSERT_EQ(frame.transient_buffers.size(), pending_before + 2);
    EXPECT_EQ(frame.transient_buffers[pending_before].buffer.handle, mesh.vertex_buffer.handle);
    EXPECT_EQ(frame.transient_buffers[pending_before + 1].buffer.handle, mesh.index_buffer.handle);
}

TEST_F(Assets_On_Device, TransientImagesGoWhenTheirFrameIsReleased) {
    Texture texture;
    ASSERT_TRUE(create_texture_image(&vulkan_context, &vulkan_context.allocators.gpu, 16, 16, VK_FORMAT_R8G8B8A8_UNORM, 1, 1,
                                     VK_IMAGE_USAGE_SAMPLED_BIT, &texture));
    GPU_Frame& frame = render_context.gpu_frames[render_context.gpu_frame_current];
    // The image, its view, its allocation and the allocator it came from are all queued, so the
    // frame release can free the memory back to the gpu allocator.
    frame.transient_images.push_back({texture.handle, texture.view_handle, texture.allocation, &vulkan_context.allocators.gpu});
    for (int i = 0; i < 4; i += 1) {
        pump_window_messages(&main_window, &input.reports);
        draw_clear_frame(&vulkan_context, &render_context);
    }
    // Destroying it while a frame still used it would be a validation report.
    EXPECT_TRUE(frame.transient_images.empty());
}
