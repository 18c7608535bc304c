#pragma once
// A bump arena for the audio thread's per-callback memory: everything taken
// during one device buffer goes back at once when the callback ends.
#include "core/array.h"
#include "core/types.h"

struct Scratch_Arena {
    u8* memory = nullptr;
    s64 capacity = 0;
    s64 used = 0;
    // Requests that did not fit: freed at the next reset, after which the main
    // block is grown so the same load fits without them.
    Array<void*> overflow_blocks;
    s64 overflow_bytes = 0;
};

// `count` floats, zero-filled; 16-byte aligned.
Array_View<f32> scratch_floats(Scratch_Arena* arena, s64 count);
void scratch_reset(Scratch_Arena* arena);
void scratch_free(Scratch_Arena* arena);

// The calling thread's own arena.
Scratch_Arena* thread_scratch_arena();
