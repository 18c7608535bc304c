/*
 * Hands out ranges of one device-memory block, in offsets relative to a managed range that begins
 * memory_offset bytes into the block. The linear allocator only moves current_offset forward and
 * gets all its space back at linear_reset. The free list takes the first node big enough and
 * shrinks it from the front, and freelist_free puts a node back in offset order. Every entry point
 * locks the allocator's mutex, and make_allocation turns a chosen range into a GPU_Allocation with
 * block-relative offsets and, for a mapped block, a host pointer at the aligned start.
 */
#include "render/gpu_allocator.h"

#include "core/log.h"

namespace {

// Rounds up by division, so any alignment works, not only powers of two: align_up(13, 8) = 16 and
// align_up(16, 8) = 16; an alignment of zero means no alignment.
u64 align_up(u64 value, u64 alignment) {
    if (alignment == 0) return value;
    return (value + alignment - 1) / alignment * alignment;
}

// Both offsets arrive relative to the managed range and leave relative to the block; the host
// pointer uses the aligned one, since that is where the caller's data starts.
GPU_Allocation make_allocation(const GPU_Allocator& base, u64 unaligned, u64 aligned, u64 size) {
    GPU_Allocation allocation;
    allocation.unaligned_offset = unaligned + base.memory_offset;
    allocation.offset = aligned + base.memory_offset;
    allocation.size = size;
    allocation.memory = base.memory;
    if (base.memory_ptr) allocation.ptr = static_cast<u8*>(base.memory_ptr) + allocation.offset;
    return allocation;
}

void log_linear_out_of_memory(const GPU_Allocator& base) {
    log_error("[gpu_linear_alloc] out of memory allocation\n");
    log_error(" -> with allocator %", base.debug_name);
}

}  // namespace

void linear_init(GPU_LinearAllocator* allocator, VkDeviceMemory memory, u64 size, void* memory_ptr, std::string debug_name) {
    allocator->base.memory = memory;
    allocator->base.memory_ptr = memory_ptr;
    allocator->base.memory_size = size;
    allocator->base.memory_offset = 0;
    allocator->base.debug_name = std::move(debug_name);
    allocator->current_offset = 0;
}

// No alignment here, so both offsets are equal. current_offset never passes memory_size, so the
// subtraction below cannot underflow: with 100 bytes and 60 used, a request for 50 is refused
// because 50 > 40.
bool linear_alloc(GPU_LinearAllocator* allocator, u64 size, GPU_Allocation* result) {
    std::lock_guard<std::mutex> guard(allocator->base.mutex);
    *result = {};
    // Written so that a huge size cannot wrap around.
    if (size > allocator->base.memory_size - allocator->current_offset) {
        log_linear_out_of_memory(allocator->base);
        return false;
    }
    *result = make_allocation(allocator->base, allocator->current_offset, allocator->current_offset, size);
    allocator->current_offset += size;
    return true;
}

bool linear_alloc_aligned(GPU_LinearAllocator* allocator, u64 size, u64 alignment, GPU_Allocation* result) {
    std::lock_guard<std::mutex> guard(allocator->base.mutex);
    *result = {};
    // Padding skipped to reach the boundary is lost until linear_reset: at offset 10, with
    // alignment 16 and size 20, the range starts at 16 and the next one begins at 36.
    u64 aligned = align_up(allocator->current_offset, alignment);
    // The first test keeps the subtraction from going below zero when rounding up passed the end
    // of the block.
    if (aligned > allocator->base.memory_size || size > allocator->base.memory_size - aligned) {
        log_linear_out_of_memory(allocator->base);
        return false;
    }
    *result = make_allocation(allocator->base, allocator->current_offset, aligned, size);
    allocator->current_offset = aligned + size;
    return true;
}

// Allocations are not tracked, so every range handed out before becomes reusable at once; buffers
// still placed in it must no longer be in use.
void linear_reset(GPU_LinearAllocator* allocator) {
    std::lock_guard<std::mutex> guard(allocator->base.mutex);
    allocator->current_offset = 0;
}

void freelist_init(GPU_FreeListAllocator* allocator, VkDeviceMemory memory, u64 size, void* memory_ptr, std::string debug_name) {
    allocator->base.memory = memory;
    allocator->base.memory_ptr = memory_ptr;
    allocator->base.memory_size = size;
    allocator->base.memory_offset = 0;
    allocator->base.debug_name = std::move(debug_name);
    freelist_destroy(allocator);
    // One free node covers the whole range; freelist_destroy first drops any nodes left from a
    // previous init.
    allocator->blocks = new Free_Node{0, size, nullptr};
}

void freelist_destroy(GPU_FreeListAllocator* allocator) {
    while (allocator->blocks) {
        Free_Node* next = allocator->blocks->next;
        delete allocator->blocks;
        allocator->blocks = next;
    }
}

bool freelist_alloc(GPU_FreeListAllocator* allocator, u64 size, u64 alignment, GPU_Allocation* result) {
    std::lock_guard<std::mutex> guard(allocator->base.mutex);
    *result = {};
    u64 needed = size;
    Free_Node** link = &allocator->blocks;
    for (Free_Node* node = allocator->blocks; node; link = &node->next, node = node->next) {
        u64 aligned = align_up(node->offset, alignment);
        // The padding is taken along with the data so that freelist_free, which starts at the
        // unaligned offset, gives the whole range back. A node at 5 with 100 bytes, alignment 16
        // and size 32 gives aligned 16, padding 11 and needed 43; the node becomes offset 48, size
        // 57.
        u64 padding = aligned - node->offset;
        needed = size + padding;
        if (needed < size || node->size < needed) continue;  // the first test catches wrap-around
        *result = make_allocation(allocator->base, node->offset, aligned, needed);
        node->offset += needed;
        node->size -= needed;
        // A node that is used up is unlinked through link, the pointer that refers to it, whether
        // that is the list head or the previous node's next.
        if (node->size == 0) {
            *link = node->next;
            delete node;
        }
        return true;
    }
    log_error("[gpu_freelist_alloc] out of memory allocation of size % and alignment %\n", needed, alignment);
    log_error(" -> with allocator %", allocator->base.debug_name);
    return false;
}

void freelist_free(GPU_FreeListAllocator* allocator, const GPU_Allocation& allocation) {
    std::lock_guard<std::mutex> guard(allocator->base.mutex);
    if (allocation.size == 0) return;  // a failed allocation took nothing
    // Converts back to the managed range's coordinates, in which the nodes keep their offsets.
    u64 start = allocation.unaligned_offset - allocator->base.memory_offset;
    Free_Node** link = &allocator->blocks;
    while (*link && (*link)->offset < start) link = &(*link)->next;
    *link = new Free_Node{start, allocation.size, *link};
}

u64 freelist_node_count(GPU_FreeListAllocator* allocator) {
    std::lock_guard<std::mutex> guard(allocator->base.mutex);
    u64 count = 0;
    for (Free_Node* node = allocator->blocks; node; node = node->next) count += 1;
    return count;
}
