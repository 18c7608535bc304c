#include "render/brush_mesh.h"

#include "render/mesh.h"
#include "render/render_context.h"
#include "render/vulkan_context.h"

namespace {

// A frame in flight may still draw the mesh: its buffers join the transient
// buffers of the frame that is released last. Once the current frame has been
// released for reuse, that is the current one (its next fence comes after every
// earlier frame's); before that, the current frame still holds an older
// submission and the previous frame is the latest user.
void release_brush_mesh(Asset<Asset_Type::Mesh> handle) {
    Mesh* mesh = get_asset(&mesh_storage, handle);
    if (!mesh) return;
    u32 index = render_context.gpu_frame_current;
    if (render_context.gpu_frames[index].prepared)
        index = (index + Render_Context::MAX_FRAMES_IN_FLIGHT - 1) % Render_Context::MAX_FRAMES_IN_FLIGHT;
    GPU_Frame& frame = render_context.gpu_frames[index];
    for (GPU_Buffer* buffer : {&mesh->vertex_buffer, &mesh->index_buffer})
        if (buffer->handle) frame.transient_buffers.push_back({*buffer, &vulkan_context.allocators.gpu, GPU_Allocator_Type::Free_List});
    free_asset(&mesh_storage, handle);
}

}  // namespace

void update_brush_mesh(Brush* brush) {
    Brush_Cache& cache = brush->cache;
    if (!cache.mesh_outdated) return;
    cache.mesh_outdated = false;
    release_brush_mesh(cache.mesh);
    cache.mesh = {};
    if (cache.temp_vertex_buffer.count == 0) return;
    Mesh mesh;
    if (!upload_mesh_arrays(&vulkan_context, {cache.temp_vertex_buffer.data, size_t(cache.temp_vertex_buffer.count)},
                            {cache.temp_index_buffer.data, size_t(cache.temp_index_buffer.count)}, "Brush mesh", &mesh))
        return;
    u64 index = store_asset(&mesh_storage, mesh, "brush");
    cache.mesh = Asset<Asset_Type::Mesh>::from(handle_of_slot(mesh_storage, Asset_Type::Mesh, index));
}

const Mesh* brush_mesh(const Brush& brush) {
    const Mesh* mesh = get_asset(&mesh_storage, brush.cache.mesh);
    return mesh && mesh->vertex_buffer.handle && mesh->index_buffer.handle && mesh->index_count ? mesh : nullptr;
}

void release_handed_back_brush_meshes() {
    Array<Asset<Asset_Type::Mesh>> meshes;
    take_handed_back_brush_meshes(&meshes);
    for (Asset<Asset_Type::Mesh> mesh : meshes) release_brush_mesh(mesh);
    array_free(&meshes);
}
