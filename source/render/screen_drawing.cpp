/*
 * Turns screen-space text and sprites into draws for the frame being recorded. Text is shaped with
 * the default font and its vertices are written into mapped buffers from the shared allocator.
 * Each such buffer, and each sprite batch's vertex and index buffer, is added to the current GPU
 * frame's transient list, so it is freed only when that frame is released. Two batches live here:
 * current_sprite_batch (audio meters and general sprites) and centered_sprite_batch.
 * begin_frame_sprite_batch clears both and schedules the first for the screen camera, so it must
 * run before anything is added that frame.
 */
#include "render/screen_drawing.h"

#include <vector>

#include "core/tick.h"
#include "assets/sprite.h"
#include "render/texture.h"
#include "audio/audio_meters.h"
#include "render/frame_renderer.h"
#include "render/pipelines.h"
#include "render/render_commands.h"
#include "render/render_context.h"
#include "render/screen_text.h"
#include "render/srgb.h"

Sprite_Batch current_sprite_batch;

namespace {
// Scheduled at most once per frame, on the first centered sprite; the flag below records that.
Sprite_Batch centered_sprite_batch;  // the reticle's: another atlas than the meters'
bool centered_sprite_batch_scheduled = false;
}  // namespace

namespace {

// A buffer from the shared memory that is destroyed once this frame has been drawn.
bool frame_buffer(u64 bytes, VkBufferUsageFlags usage, const char* name, GPU_Buffer* buffer) {
    // Zero bytes and a missing device are refused, so an empty batch or empty text gets no buffer
    // and its draw is skipped.
    if (bytes == 0 || !vulkan_context.device) return false;
    if (!create_buffer(&vulkan_context, &vulkan_context.allocators.shared, bytes, usage, name, buffer)) return false;
    // The buffer belongs to whichever frame is current at the call, so this must be called while
    // that frame is the one being recorded.
    GPU_Frame& frame = render_context.gpu_frames[render_context.gpu_frame_current];
    frame.transient_buffers.push_back({*buffer, &vulkan_context.allocators.shared, GPU_Allocator_Type::Free_List});
    return true;
}

void draw_items(const std::vector<Screen_Text_Draw>& items) {
    for (const Screen_Text_Draw& item : items) draw_screen_text(item.text, item.position, item.color);
}

void draw_batch(VkCommandBuffer cb, Sprite_Batch* batch, VkDescriptorSet frame_set, u32 camera_offset) {
    // An empty or missing batch is skipped before any pipeline or asset lookup.
    if (!batch || batch->index_buffer.count == 0) return;
    Pipeline* pipeline = find_pipeline("pipeline:sprite-batch");
    const Sprite_Atlas* atlas = get_asset(&sprite_atlas_storage, batch->atlas);
    const Texture* texture = atlas ? get_asset(&texture_storage, atlas->texture) : nullptr;
    // Any missing pipeline, atlas or texture drops the batch silently, with nothing logged.
    if (!pipeline || !pipeline->pipeline || !texture || !texture->descriptor_set) return;
    // Fresh buffers are made on every call, so drawing the same batch twice in one frame uploads
    // it twice.
    if (!prepare_sprite_batch(batch)) return;
    vkd.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
    // Set 0 is the frame set, and the single dynamic offset selects this camera's data. Set 1 is
    // the atlas texture.
    vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout, 0, 1, &frame_set, 1, &camera_offset);
    vkd.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout, 1, 1, &texture->descriptor_set, 0, nullptr);
    VkDeviceSize offset = 0;
    vkd.vkCmdBindVertexBuffers(cb, 0, 1, &batch->prepared_gpu_resources.vertex_buffer.handle, &offset);
    vkd.vkCmdBindIndexBuffer(cb, batch->prepared_gpu_resources.index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
    vkd.vkCmdDrawIndexed(cb, u32(batch->index_buffer.count), 1, 0, 0, 0);
}

// The audio overlay's bars and text, through the frame's sprite batch and text.
void meter_text(std::string_view text, f32 x, f32 y, void*) { draw_screen_text(text, {x, y}, {1, 1, 1, 1}); }

// bottom_y is the bar's lower edge, so the top-left y is bottom_y - height: bottom 100 and height
// 20 place the top at 80. Unknown sprite names draw nothing.
void meter_bar(std::string_view sprite_name, f32 x, f32 bottom_y, f32 width, f32 height, void*) {
    const Sprite* sprite = get_asset(&sprite_storage, find_asset(sprite_name));
    if (!sprite) return;
    Sprite_Source source{sprite->atlas, sprite->uv_offset, sprite->uv_size, sprite->size};
    add_sprite(&current_sprite_batch, source, {x, bottom_y - height}, {width, height}, sprite->color);
}

}  // namespace

bool build_shaped_text(const Font& font, std::string_view text, f32 size, GPU_Shaped_Text* result) {
    *result = {};
    if (!font.font) return false;
    hb_buffer_t* shaped = shape_text_with_font(font, text);
    u32 glyphs = shaped_glyph_count(shaped);
    if (glyphs == 0) return false;
    GPU_Buffer buffer;
    if (!frame_buffer(shaped_text_buffer_bytes(glyphs), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, "Shaped text", &buffer)) return false;
    // Vertices go straight into the mapped allocation; there is no staging copy.
    result->size = write_text_vertices(font, shaped, size, static_cast<Text_Vertex*>(buffer.allocation.ptr));
    result->buffer = buffer;
    // The count comes from the shaped glyphs, not from the characters of the text.
    result->vertex_count = glyphs * TEXT_VERTICES_PER_GLYPH;
    result->texture = font.texture;
    return true;
}

void draw_screen_text(std::string_view text, Vector2 position, Color color) {
    GPU_Shaped_Text shaped;
    // Failures such as empty text or no loaded font are dropped without an error.
    if (!build_shaped_text(text_shaping.default_font, text, SCREEN_TEXT_SIZE, &shaped)) return;
    shaped.position = position;
    schedule_shaped_text(&render_commands.camera_screen, shaped, position, color);
}

void add_sprite_rectangle(Sprite_Batch* batch, const Sprite* sprite, Vector2 top_left, Vector2 size, Color color) {
    if (!sprite) return;
    Sprite_Source source{sprite->atlas, sprite->uv_offset, sprite->uv_size, sprite->size};
    // add_sprite takes a scale, so the wanted pixel size is divided by the sprite's own size. For
    // example, a 32x16 sprite sized to 64x64 gets a scale of (2, 4).
    add_sprite(batch, source, top_left, {size.x / sprite->size.x, size.y / sprite->size.y}, color);
}

void draw_overlay_text(std::string_view text, Vector2 position, Color color) {
    // The shadow is offset 1 pixel right and down and scheduled before the text. It keeps the
    // text's alpha so a fading message fades together with its shadow.
    draw_screen_text(text, {position.x + 1, position.y + 1}, {0, 0, 0, color.a});
    // Only the text colour is converted to linear, because black is the same in both spaces.
    draw_screen_text(text, position, srgb_to_linear(color));
}

f32 overlay_text_width(std::string_view text) {
    const Font& font = text_shaping.default_font;
    if (!font.font) return 0;
    // Measures with the same font and size that draw_screen_text uses, so the widths match what is
    // drawn.
    return shaped_text_width(font, shape_text_with_font(font, text), SCREEN_TEXT_SIZE);
}

f32 overlay_line_height() {
    f32 height = text_shaping.default_font.msdf_font.metrics.lineHeight * SCREEN_TEXT_SIZE;
    // Falls back to the text size when the font reports no line height, for example when no font
    // has loaded.
    return height > 0 ? height : SCREEN_TEXT_SIZE;
}

void draw_debug_messages() {
    std::vector<Screen_Text_Draw> items;
    layout_debug_messages(text_shaping.default_font, &items);
    draw_items(items);
}

void draw_display_messages(f32 now, f32 view_height) {
    std::vector<Screen_Text_Draw> items;
    layout_display_messages(text_shaping.default_font, now, view_height, &items);
    draw_items(items);
}

// Must run once at the start of each frame: it empties both batches, re-arms the centered batch's
// scheduling, and adds this frame's meters before scheduling the current batch.
void begin_frame_sprite_batch() {
    clear_sprite_batch(&current_sprite_batch);
    clear_sprite_batch(&centered_sprite_batch);
    centered_sprite_batch_scheduled = false;
    Audio_Meter_Drawing drawing;
    drawing.draw_text = meter_text;
    drawing.draw_bar = meter_bar;
    // The meters draw through the callbacks above, so their bars end up in current_sprite_batch
    // and their text in the screen text.
    draw_audio_meters(render_commands.delta_seconds, drawing);
    schedule_sprite_batch(&render_commands.camera_screen, &current_sprite_batch);
}

void draw_screen_sprite_centered(std::string_view sprite_name, Vector2 center, Vector2 scale, Color color) {
    const Sprite* sprite = get_asset(&sprite_storage, find_asset(sprite_name));
    if (!sprite) return;
    Sprite_Source source{sprite->atlas, sprite->uv_offset, sprite->uv_size, sprite->size};
    // The top-left is the centre minus half the scaled size. A 16x16 sprite at scale 2 centred on
    // (100, 100) starts at (84, 84).
    Vector2 size{sprite->size.x * scale.x, sprite->size.y * scale.y};
    add_sprite(&centered_sprite_batch, source, {center.x - size.x / 2, center.y - size.y / 2}, scale, color);
    if (!centered_sprite_batch_scheduled) schedule_sprite_batch(&render_commands.camera_screen, &centered_sprite_batch);
    centered_sprite_batch_scheduled = true;
}

bool prepare_sprite_batch(Sprite_Batch* batch) {
    Sprite_Batch_GPU_Resources& gpu = batch->prepared_gpu_resources;
    // Reset first so a failure leaves no handles from an earlier frame. If the index buffer fails,
    // the vertex buffer is still freed with the frame.
    gpu = {};
    if (!frame_buffer(sprite_batch_vertex_bytes(*batch), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, "Sprite batch vertices", &gpu.vertex_buffer)) return false;
    if (!frame_buffer(sprite_batch_index_bytes(*batch), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, "Sprite batch indices", &gpu.index_buffer)) return false;
    // Copies into mapped memory, so the data is ready without a transfer command.
    copy_sprite_batch_to(*batch, gpu.vertex_buffer.allocation.ptr, gpu.index_buffer.allocation.ptr);
    return true;
}

void draw_sprite_batch_into_frame(VkCommandBuffer cb, Sprite_Batch* batch, VkDescriptorSet frame_set, u32 camera_offset) {
    draw_batch(cb, batch, frame_set, camera_offset);
}
