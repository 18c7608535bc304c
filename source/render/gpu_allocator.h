#pragma once
// Sub-allocators over the large device-memory blocks: a linear (bump) allocator for
// memory thrown away wholesale, and a first-fit free list for memory freed piece by
// piece. Neither calls the driver, so both work on any block description.
#include <mutex>
#include <string>

#include "render/gpu_types.h"

struct GPU_Allocator {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* memory_ptr = nullptr;  // null for a block that is not mapped
    u64 memory_size = 0;
    u64 memory_offset = 0;       // where the managed range starts inside the block
    std::mutex mutex;
    std::string debug_name;
};

struct GPU_LinearAllocator {
    GPU_Allocator base;
    u64 current_offset = 0;
};

struct Free_Node {
    u64 offset = 0;  // relative to the managed range
    u64 size = 0;
    Free_Node* next = nullptr;
};

struct GPU_FreeListAllocator {
    GPU_Allocator base;
    Free_Node* blocks = nullptr;  // ordered by offset; freed ranges are never merged
};

enum class GPU_Allocator_Type : u8 { Linear, Free_List };

void linear_init(GPU_LinearAllocator* allocator, VkDeviceMemory memory, u64 size, void* memory_ptr, std::string debug_name);
bool linear_alloc(GPU_LinearAllocator* allocator, u64 size, GPU_Allocation* result);
bool linear_alloc_aligned(GPU_LinearAllocator* allocator, u64 size, u64 alignment, GPU_Allocation* result);
void linear_reset(GPU_LinearAllocator* allocator);

void freelist_init(GPU_FreeListAllocator* allocator, VkDeviceMemory memory, u64 size, void* memory_ptr, std::string debug_name);
bool freelist_alloc(GPU_FreeListAllocator* allocator, u64 size, u64 alignment, GPU_Allocation* result);
void freelist_free(GPU_FreeListAllocator* allocator, const GPU_Allocation& allocation);
// Frees the list's nodes, for an allocator that ends before the process does.
void freelist_destroy(GPU_FreeListAllocator* allocator);
// Number of free ranges, for diagnostics.
u64 freelist_node_count(GPU_FreeListAllocator* allocator);
