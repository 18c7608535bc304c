/*
 * Projects world segments with the editor's projection times view, cuts off what lies behind a
 * near w plane, and draws each as a quad of two triangles in the current sprite batch. Every
 * vertex samples the centre of the "uibox" sprite. A line is skipped when the batch is already
 * bound to another atlas.
 */
#include "editor/world_lines.h"

#include "assets/asset_registry.h"
#include "assets/sprite.h"
#include "editor/editor.h"
#include "render/screen_drawing.h"

namespace {

// Points closer to the camera's plane than this (in clip w) are cut off: their
// projection runs away to infinity.
constexpr f32 NEAREST_W = 0.01f;

// Linear interpolation of all four clip components, t = 0 at a and t = 1 at b.
Vector4 mix(Vector4 a, Vector4 b, f32 t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}; }

}  // namespace

// Divides by w, maps x from [-1, 1] to [0, width], and flips y so that +1 is the top row. For
// example, clip (0.5, 0.5, 0, 1) at 800x600 gives (600, 150).
Vector2 clip_to_pixels(Vector4 clip, f32 width, f32 height) {
    return {(clip.x / clip.w + 1) * 0.5f * width, (1 - clip.y / clip.w) * 0.5f * height};
}

bool world_line_on_screen(const Matrix4& view_projection, Vector3 a, Vector3 b, f32 width, f32 height, Vector2* from, Vector2* to) {
    Vector4 ca = view_projection * Vector4{a.x, a.y, a.z, 1};
    Vector4 cb = view_projection * Vector4{b.x, b.y, b.z, 1};
    // Both ends behind the plane leave nothing to draw.
    if (ca.w < NEAREST_W && cb.w < NEAREST_W) return false;
    // Slides the end behind the plane along the segment to where w equals NEAREST_W. For example,
    // w values of -1 and 3 give t = 1.01 / 4 ≈ 0.2525. The divisor is never zero here, as the
    // other end has w ≥ NEAREST_W.
    if (ca.w < NEAREST_W) ca = mix(ca, cb, (NEAREST_W - ca.w) / (cb.w - ca.w));
    if (cb.w < NEAREST_W) cb = mix(cb, ca, (NEAREST_W - cb.w) / (ca.w - cb.w));
    *from = clip_to_pixels(ca, width, height);
    *to = clip_to_pixels(cb, width, height);
    return true;
}

void draw_world_line(Vector3 a, Vector3 b, f32 width, Color color) {
    Vector2 from, to;
    if (!world_line_on_screen(editor.projection * editor.view, a, b, editor.frame.width, editor.frame.height, &from, &to)) return;
    Vector2 along = to - from;
    f32 span = std::sqrt(along.x * along.x + along.y * along.y);
    // The negated tests also reject a NaN length, so degenerate and runaway quads are skipped.
    if (!(span > 0.01f) || !(span < 1e6f)) return;
    const Sprite* sprite = get_asset(&sprite_storage, find_asset("uibox"));
    if (!sprite) return;
    Sprite_Batch* batch = &current_sprite_batch;
    // A batch without an atlas adopts the sprite's.
    if (batch->atlas.type == Asset_Type::None) batch->atlas = sprite->atlas;
    else if (!(Generic_Asset(batch->atlas) == Generic_Asset(sprite->atlas))) return;
    // Perpendicular to the line and half the width long. For example, along = (100, 0) with width
    // 2 gives side = (0, 1).
    Vector2 side = Vector2{-along.y, along.x} * (0.5f * width / span);
    Vector2 uv = sprite->uv_offset + sprite->uv_size * 0.5f;
    Color_U8 packed = pack_sprite_color(color);
    // The batch's vertex count before adding is the base for this quad's indices.
    u32 first = u32(batch->vertex_buffer.count);
    for (Vector2 corner : {from + side, from - side, to - side, to + side}) array_add(&batch->vertex_buffer, Sprite_Vertex{corner, uv, packed});
    // Triangles 0-1-2 and 2-3-0 over the four corners.
    for (u32 offset : {0u, 1u, 2u, 2u, 3u, 0u}) array_add(&batch->index_buffer, first + offset);
}
