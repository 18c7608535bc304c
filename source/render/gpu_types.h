#pragma once
// GPU-side records that other subsystems hold by value.
#include <vulkan/vulkan_core.h>

#include "core/types.h"

struct GPU_Allocation {
    u64 offset = 0;            // aligned start, from the start of the block; what is bound
    u64 unaligned_offset = 0;  // start of the range taken from the allocator
    u64 size = 0;
    void* ptr = nullptr;       // host pointer when the block is mapped
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

struct GPU_Buffer {
    VkBuffer handle = VK_NULL_HANDLE;
    GPU_Allocation allocation;
};

struct Mesh {
    GPU_Buffer vertex_buffer;
    GPU_Buffer index_buffer;
    u32 index_count = 0;
    u32 vertex_count = 0;
};
