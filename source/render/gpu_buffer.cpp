/*
 * Creates a Vulkan buffer and places it in a sub-allocator's block; the two allocator kinds differ
 * only in the callback that takes the memory. make_buffer creates the handle, asks the driver for
 * the size and alignment it needs, takes a range through the callback and binds it. On any failure
 * it destroys the handle and leaves the buffer empty. Destruction returns free-list ranges to
 * their list, while linear ranges are only cleared.
 */
#include "render/gpu_buffer.h"

#include "core/log.h"
#include "render/vulkan_context.h"

namespace {

bool make_buffer(Vulkan_Context* vk, GPU_Allocator* base, u64 size, VkBufferUsageFlags usage, std::string_view debug_name,
                 GPU_Buffer* buffer, auto allocate) {
    *buffer = {};
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer handle = VK_NULL_HANDLE;
    if (vkd.vkCreateBuffer(vk->device, &info, &vk->vk_allocator, &handle) != VK_SUCCESS) {
        log_error("[gpu_linear_alloc] could not create vulkan buffer\n");
        log_error(" -> with allocator %", base->debug_name);
        return false;
    }
    VkMemoryRequirements requirements = {};
    // The requirements, not the requested size, decide the range: the driver may ask for more
    // bytes and a stricter alignment than the size alone suggests.
    vkd.vkGetBufferMemoryRequirements(vk->device, handle, &requirements);
    GPU_Allocation allocation;
    // A failed allocation is reported as a failed bind, without binding anything.
    bool allocated = allocate(requirements.size, requirements.alignment, &allocation);
    if (!allocated || vkd.vkBindBufferMemory(vk->device, handle, allocation.memory, allocation.offset) != VK_SUCCESS) {
        log_error("[gpu_alloc_buffer] could not bind buffer to memory\n");
        log_error(" -> with allocator %", base->debug_name);
        vkd.vkDestroyBuffer(vk->device, handle, &vk->vk_allocator);
        return false;
    }
    buffer->handle = handle;
    buffer->allocation = allocation;
    set_object_name(vk, VK_OBJECT_TYPE_BUFFER, handle, debug_name);
    return true;
}

}  // namespace

bool create_buffer(Vulkan_Context* vk, GPU_FreeListAllocator* allocator, u64 size, VkBufferUsageFlags usage, std::string_view debug_name,
                   GPU_Buffer* buffer) {
    if (!allocator) allocator = &vk->allocators.shared;
    GPU_Allocation taken;
    // make_buffer does not know how to free, so the callback records what it took. freelist_alloc
    // zeroes its result on failure, so taken.size stays 0 when nothing was taken.
    bool ok = make_buffer(vk, &allocator->base, size, usage, debug_name, buffer, [&](u64 need, u64 alignment, GPU_Allocation* out) {
        bool done = freelist_alloc(allocator, need, alignment, out);
        taken = *out;
        return done;
    });
    // A bind that failed after a good allocation must not keep the range.
    if (!ok && taken.size != 0) freelist_free(allocator, taken);
    return ok;
}

bool create_buffer_linear(Vulkan_Context* vk, GPU_LinearAllocator* allocator, u64 size, VkBufferUsageFlags usage,
                          std::string_view debug_name, GPU_Buffer* buffer) {
    // A linear range cannot be given back on its own; if the bind fails, it stays taken until its
    // allocator is reset.
    return make_buffer(vk, &allocator->base, size, usage, debug_name, buffer, [&](u64 need, u64 alignment, GPU_Allocation* out) {
        return linear_alloc_aligned(allocator, need, alignment, out);
    });
}

void free_allocation(GPU_Allocation* allocation, void* allocator, GPU_Allocator_Type allocator_type) {
    // A null allocator or a linear one only clears the record.
    if (allocator && allocator_type == GPU_Allocator_Type::Free_List)
        freelist_free(static_cast<GPU_FreeListAllocator*>(allocator), *allocation);
    *allocation = {};
}

void destroy_buffer(Vulkan_Context* vk, GPU_Buffer* buffer, void* allocator, GPU_Allocator_Type allocator_type) {
    // The handle test lets this run on a buffer that was never created, as the failure path of a
    // mesh upload does.
    if (buffer->handle) vkd.vkDestroyBuffer(vk->device, buffer->handle, &vk->vk_allocator);
    buffer->handle = VK_NULL_HANDLE;
    free_allocation(&buffer->allocation, allocator, allocator_type);
}
