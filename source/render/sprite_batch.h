#pragma once
// Screen-space sprite quads collected on the CPU during the frame and drawn with one
// indexed draw per batch. A batch draws from one sprite atlas only.
#include "core/asset_handle.h"
#include "core/array.h"
#include "core/math.h"
#include "render/gpu_types.h"

struct Color_U8 {
    u8 r = 0, g = 0, b = 0, a = 0;
};

// 20 bytes; four per sprite.
struct Sprite_Vertex {
    Vector2 position;  // pixels
    Vector2 uv;
    Color_U8 color;
};
static_assert(sizeof(Sprite_Vertex) == 20);

struct Sprite_Batch_GPU_Resources {
    GPU_Buffer vertex_buffer;
    GPU_Buffer index_buffer;
};

struct Sprite_Batch {
    Asset<Asset_Type::Sprite_Atlas> atlas;  // taken from the first sprite; invalid while empty
    Array<Sprite_Vertex> vertex_buffer;
    Array<u32> index_buffer;
    Sprite_Batch_GPU_Resources prepared_gpu_resources;  // for the current frame
};

// What a batch needs of a sprite.
struct Sprite_Source {
    Generic_Asset atlas;
    Vector2 uv_offset;  // normalised texture coordinates
    Vector2 uv_size;
    Vector2 size;       // pixels on screen at scale 1
};

// Linearises red, green and blue, keeps alpha, and packs each as trunc(value × 255).
Color_U8 pack_sprite_color(Color color);

// Appends one quad whose top-left corner is `position`. A sprite from another atlas
// than the batch's is refused with an error and adds nothing.
void add_sprite(Sprite_Batch* batch, const Sprite_Source& sprite, Vector2 position, Vector2 scale, Color color);
// Empties the batch for reuse; keeps the arrays' memory.
void clear_sprite_batch(Sprite_Batch* batch);
void free_sprite_batch(Sprite_Batch* batch);

inline u64 sprite_batch_vertex_bytes(const Sprite_Batch& batch) { return u64(batch.vertex_buffer.count) * sizeof(Sprite_Vertex); }
inline u64 sprite_batch_index_bytes(const Sprite_Batch& batch) { return u64(batch.index_buffer.count) * sizeof(u32); }
// Copies the batch into mapped buffer memory of the sizes above, for the frame's upload.
void copy_sprite_batch_to(const Sprite_Batch& batch, void* vertices, void* indices);
