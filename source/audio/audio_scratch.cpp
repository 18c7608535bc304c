/*
 * Hands out zeroed, 16-byte-aligned float runs by bumping an offset in one block. Requests that do
 * not fit get their own allocations, and a reset frees them and grows the block by their total so
 * the next cycle fits. Each thread owns one arena, freed when the thread exits.
 */
#include "audio/audio_scratch.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr s64 SCRATCH_ALIGNMENT = 16;

// Rounds up to a multiple of 16: 20 bytes give 32, and 16 stays 16.
s64 aligned_size(s64 bytes) { return (bytes + SCRATCH_ALIGNMENT - 1) & ~(SCRATCH_ALIGNMENT - 1); }

void* allocate_aligned(s64 bytes) {
    // A zero request still gets 16 bytes, and a failed allocation aborts instead of returning
    // null.
    void* memory = std::aligned_alloc(SCRATCH_ALIGNMENT, size_t(aligned_size(bytes < 1 ? 1 : bytes)));
    if (!memory) std::abort();
    return memory;
}
}  // namespace

Array_View<f32> scratch_floats(Scratch_Arena* arena, s64 count) {
    s64 bytes = aligned_size(count * s64(sizeof(f32)));
    f32* floats;
    if (arena->used + bytes <= arena->capacity) {
        floats = reinterpret_cast<f32*>(arena->memory + arena->used);
        arena->used += bytes;
    } else {
        floats = static_cast<f32*>(allocate_aligned(bytes));
        array_add(&arena->overflow_blocks, static_cast<void*>(floats));
        arena->overflow_bytes += bytes;
    }
    std::memset(floats, 0, size_t(count) * sizeof(f32));
    return {count, floats};
}

void scratch_reset(Scratch_Arena* arena) {
    if (arena->overflow_blocks.count > 0) {
        for (void* block : arena->overflow_blocks) std::free(block);
        arena->overflow_blocks.count = 0;
        // A 1024-byte block with 96 overflow bytes becomes a 1120-byte block.
        s64 grown = arena->capacity + arena->overflow_bytes;
        std::free(arena->memory);
        arena->memory = static_cast<u8*>(allocate_aligned(grown));
        arena->capacity = grown;
        arena->overflow_bytes = 0;
    }
    arena->used = 0;
}

void scratch_free(Scratch_Arena* arena) {
    scratch_reset(arena);
    std::free(arena->memory);
    array_free(&arena->overflow_blocks);
    *arena = {};
}

Scratch_Arena* thread_scratch_arena() {
    struct Owner {
        Scratch_Arena arena;
        ~Owner() { scratch_free(&arena); }
    };
    thread_local Owner owner;
    return &owner.arena;
}
