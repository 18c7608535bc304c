/*
 * Loads meshes by name from the packed files, uploads their vertex and index arrays to
 * device-local buffers, and stores and registers the result as an asset. Each upload copies both
 * arrays into the staging allocator's mapped memory and records two buffer copies into immediate
 * commands. It then gives all staging memory back with linear_reset, so staging holds nothing
 * between uploads.
 */
#include "render/mesh.h"

#include <cstring>

#include "core/log.h"
#include "platform/package.h"
#include "core/strings.h"
#include "render/gpu_buffer.h"
#include "render/vulkan_context.h"

Asset_Storage_Array<Mesh> mesh_storage;

namespace {

bool staging_copy(Vulkan_Context* vk, const void* data, u64 size, std::string_view name, GPU_Buffer* buffer) {
    if (!create_buffer_linear(vk, &vk->allocators.staging, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, name, buffer)) return false;
    // The copy needs the staging block to be mapped; without a pointer the upload fails instead of
    // writing through null.
    if (!buffer->allocation.ptr) return false;
    std::memcpy(buffer->allocation.ptr, data, size_t(size));
    return true;
}

}  // namespace

u64 mesh_uploads = 0;

bool upload_mesh_arrays(Vulkan_Context* vk, std::span<const Vertex> vertices, std::span<const u32> indices, std::string_view name,
                        Mesh* result) {
    *result = {};
    if (vk->device == VK_NULL_HANDLE || vk_thread == nullptr) return false;
    // Zero-sized buffers do not exist: an empty mesh draws nothing and needs none.
    if (vertices.empty() || indices.empty()) return vertices.empty() && indices.empty();
    u64 vertex_bytes = u64(vertices.size_bytes()), index_bytes = u64(indices.size_bytes());

    GPU_Buffer vertex_staging, index_staging;
    Mesh mesh;
    // The chain stops at the first failure. Buffers it never reached stay default, with a null
    // handle and size 0, so the clean-up below does nothing for them.
    bool ok = staging_copy(vk, vertices.data(), vertex_bytes, format("%: vertex staging buffer", name), &vertex_staging) &&
              staging_copy(vk, indices.data(), index_bytes, format("%: index staging buffer", name), &index_staging) &&
              create_buffer(vk, &vk->allocators.gpu, vertex_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                            format("%: vertex buffer", name), &mesh.vertex_buffer) &&
              create_buffer(vk, &vk->allocators.gpu, index_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                            format("%: index buffer", name), &mesh.index_buffer);
    if (ok) {
        VkCommandBuffer commands = begin_immediate_commands(vk);
        set_object_name(vk, VK_OBJECT_TYPE_COMMAND_BUFFER, commands, "Adhoc unknown command buffer");
        VkBufferCopy vertex_copy = {0, 0, vertex_bytes};
        vkd.vkCmdCopyBuffer(commands, vertex_staging.handle, mesh.vertex_buffer.handle, 1, &vertex_copy);
        VkBufferCopy index_copy = {0, 0, index_bytes};
        vkd.vkCmdCopyBuffer(commands, index_staging.handle, mesh.index_buffer.handle, 1, &index_copy);
        submit_immediately(vk, commands);
        mesh.index_count = u32(indices.size());
        mesh.vertex_count = u32(vertices.size());
        *result = mesh;
        mesh_uploads += 1;
    } else {
        // This runs only on failure; on success the buffers belong to the returned mesh.
        destroy_buffer(vk, &mesh.vertex_buffer, &vk->allocators.gpu, GPU_Allocator_Type::Free_List);
        destroy_buffer(vk, &mesh.index_buffer, &vk->allocators.gpu, GPU_Allocator_Type::Free_List);
    }
    destroy_buffer(vk, &vertex_staging, &vk->allocators.staging, GPU_Allocator_Type::Linear);
    destroy_buffer(vk, &index_staging, &vk->allocators.staging, GPU_Allocator_Type::Linear);
    // Rewinds staging to offset 0 after both staging buffers are destroyed, so the next upload
    // starts from the front.
    linear_reset(&vk->allocators.staging);
    return ok;
}

bool upload_mesh(const CPU_Mesh& mesh, std::string_view name, Mesh* result) {
    return upload_mesh_arrays(&vulkan_context, mesh.vertex_buffer, mesh.index_buffer, name, result);
}

Generic_Asset load_mesh(std::string_view name) {
    if (graphics_assets_disabled) return {};
    Generic_Asset registered = find_asset(name);
    // A name already loaded returns its existing handle instead of being uploaded again.
    if (registered.type != Asset_Type::None) return registered;
    bool found = false;
    std::string_view bytes = find_packed_file(name, &found);
    if (!found) return {};  // "missing" and other unknown names: nothing to load
    CPU_Mesh cpu_mesh;
    std::string error;
    if (!read_mesh_file(bytes, &cpu_mesh, &error)) {
        log_error("%", error);
        return {};
    }
    Mesh mesh;
    bool uploaded = upload_mesh(cpu_mesh, name, &mesh);
    // The CPU copy is dropped whether or not the upload worked; only the GPU buffers are kept.
    cpu_mesh = {};
    if (!uploaded) {
        log_error("Mesh '%' could not be uploaded.", name);
        return {};
    }
    u64 index = store_asset(&mesh_storage, mesh, name);
    Generic_Asset handle = handle_of_slot(mesh_storage, Asset_Type::Mesh, index);
    register_asset(name, handle);
    return handle;
}
