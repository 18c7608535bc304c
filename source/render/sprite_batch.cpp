/*
 * Builds sprite batches on the CPU: add_sprite checks the atlas and appends four vertices and six
 * indices per sprite, clear_sprite_batch empties a batch for the next frame while keeping its
 * arrays' memory, and copy_sprite_batch_to writes both arrays into mapped memory for upload.
 * Colours are linearised and packed to bytes once per sprite.
 */
#include "render/sprite_batch.h"

#include <cstring>

#include "core/log.h"
#include "render/srgb.h"

namespace {
// A handle of type None counts as no atlas.
bool is_valid(Generic_Asset handle) { return handle.type != Asset_Type::None; }

u8 pack_channel(f32 value) {
    // Out-of-range and NaN values would not fit a byte; they clamp.
    if (!(value > 0)) return 0;
    // Values in between are truncated, not rounded: 0.5 gives 127.
    if (value >= 1) return 255;
    return u8(value * 255.0f);
}
}  // namespace

// For example, an sRGB channel of 0.5 becomes about 0.214 linear, which packs to 54.
Color_U8 pack_sprite_color(Color color) {
    Color linear = srgb_to_linear(color);
    return {pack_channel(linear.r), pack_channel(linear.g), pack_channel(linear.b), pack_channel(linear.a)};
}

void add_sprite(Sprite_Batch* batch, const Sprite_Source& sprite, Vector2 position, Vector2 scale, Color color) {
    // The first sprite sets the batch's atlas. A sprite with no atlas is accepted into a batch
    // that already has one.
    if (!is_valid(batch->atlas)) {
        batch->atlas = Asset<Asset_Type::Sprite_Atlas>::from(sprite.atlas);
    } else if (is_valid(sprite.atlas) && !(Generic_Asset(batch->atlas) == sprite.atlas)) {
        log_error("Trying to add sprite to batch that uses different atlas than the batch.\nUse different batch or add the texture into the same atlas.\n");
        return;
    }
    Color_U8 packed = pack_sprite_color(color);
    f32 w = sprite.size.x * scale.x;
    f32 h = sprite.size.y * scale.y;
    // Indices are absolute, so they are offset by the vertex count before this quad.
    u32 first = u32(batch->vertex_buffer.count);
    constexpr Vector2 corners[4] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (Vector2 c : corners) {
        Sprite_Vertex v;
        // The corners span from `position` to `position` plus the scaled size. For example,
        // position (10, 20), size 16 x 8 and scale 2 give x 10..42 and y 20..36.
        v.position = {position.x + c.x * w + w / 2, position.y + c.y * h + h / 2};
        v.uv = {sprite.uv_offset.x + (c.x + 0.5f) * sprite.uv_size.x, sprite.uv_offset.y + (c.y + 0.5f) * sprite.uv_size.y};
        v.color = packed;
        array_add(&batch->vertex_buffer, v);
    }
    // Two triangles: top-left, bottom-left, bottom-right, then bottom-right, top-right, top-left.
    for (u32 offset : {0u, 1u, 2u, 2u, 3u, 0u}) array_add(&batch->index_buffer, first + offset);
}

void clear_sprite_batch(Sprite_Batch* batch) {
    batch->atlas = {};
    batch->vertex_buffer.count = 0;
    batch->index_buffer.count = 0;
    // The prepared buffers are only forgotten here; nothing is released.
    batch->prepared_gpu_resources = {};
}

void free_sprite_batch(Sprite_Batch* batch) {
    array_free(&batch->vertex_buffer);
    array_free(&batch->index_buffer);
    *batch = {};
}

void copy_sprite_batch_to(const Sprite_Batch& batch, void* vertices, void* indices) {
    // Empty arrays are skipped, so their data pointers are never read.
    if (batch.vertex_buffer.count) std::memcpy(vertices, batch.vertex_buffer.data, sprite_batch_vertex_bytes(batch));
    if (batch.index_buffer.count) std::memcpy(indices, batch.index_buffer.data, sprite_batch_index_bytes(batch));
}
