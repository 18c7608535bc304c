#include "render/vulkan_host_allocator.h"

#include <cstdlib>
#include <cstring>

#include "core/types.h"

namespace {

// Each block carries a header just before the address handed out, so that
// reallocation knows the old size and freeing finds the start of the block.
struct Block_Header {
    void* start;
    size_t size;
};

void* VKAPI_CALL allocate(void*, size_t size, size_t alignment, VkSystemAllocationScope) {
    // Some drivers ask for zero bytes and take a null answer as running out of memory.
    if (size == 0) size = 1;
    if (alignment < alignof(Block_Header)) alignment = alignof(Block_Header);
    size_t total = size + alignment + sizeof(Block_Header);
    u8* start = static_cast<u8*>(std::malloc(total));
    if (!start) return nullptr;
    uintptr_t first = reinterpret_cast<uintptr_t>(start) + sizeof(Block_Header);
    uintptr_t aligned = (first + alignment - 1) / alignment * alignment;
    auto* header = reinterpret_cast<Block_Header*>(aligned - sizeof(Block_Header));
    header->start = start;
    header->size = size;
    return reinterpret_cast<void*>(aligned);
}

void VKAPI_CALL release(void*, void* memory) {
    if (!memory) return;
    auto* header = reinterpret_cast<Block_Header*>(static_cast<u8*>(memory) - sizeof(Block_Header));
    std::free(header->start);
}

void* VKAPI_CALL reallocate(void* user, void* original, size_t size, size_t alignment, VkSystemAllocationScope scope) {
    if (!original) return allocate(user, size, alignment, scope);
    if (size == 0) {
        release(user, original);
        return nullptr;
    }
    void* moved = allocate(user, size, alignment, scope);
    if (!moved) return nullptr;
    auto* header = reinterpret_cast<Block_Header*>(static_cast<u8*>(original) - sizeof(Block_Header));
    std::memcpy(moved, original, header->size < size ? header->size : size);
    release(user, original);
    return moved;
}

}  // namespace

VkAllocationCallbacks program_vulkan_allocation_callbacks() {
    VkAllocationCallbacks callbacks = {};
    callbacks.pfnAllocation = allocate;
    callbacks.pfnReallocation = reallocate;
    callbacks.pfnFree = release;
    return callbacks;
}
