#pragma once
// Buffers placed in the allocators' blocks, and their (deferred) destruction.
#include <string_view>

#include "render/gpu_allocator.h"

struct Vulkan_Context;

struct Destroy_Buffer {
    GPU_Buffer buffer;
    void* allocator = nullptr;  // a GPU_LinearAllocator or a GPU_FreeListAllocator, as the tag says
    GPU_Allocator_Type allocator_type = GPU_Allocator_Type::Free_List;
};

// A null allocator means the shared one.
bool create_buffer(Vulkan_Context* vk, GPU_FreeListAllocator* allocator, u64 size, VkBufferUsageFlags usage, std::string_view debug_name,
                   GPU_Buffer* buffer);
bool create_buffer_linear(Vulkan_Context* vk, GPU_LinearAllocator* allocator, u64 size, VkBufferUsageFlags usage,
                          std::string_view debug_name, GPU_Buffer* buffer);
// Destroys the buffer; a free-list allocation goes back to its list, a linear one
// comes back only when its allocator is reset.
void destroy_buffer(Vulkan_Context* vk, GPU_Buffer* buffer, void* allocator, GPU_Allocator_Type allocator_type);
void free_allocation(GPU_Allocation* allocation, void* allocator, GPU_Allocator_Type allocator_type);
