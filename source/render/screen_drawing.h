#pragma once
// 2-D drawing for the frame: shaped text and sprite batches in the screen camera,
// with their vertices in buffers that live until the frame has been drawn.
#include <string_view>

#include "render/draw_requests.h"
#include "render/font.h"
#include "render/sprite_batch.h"

// Shapes and builds `text` into a buffer of this frame; false (and an empty
// result) when there is nothing to draw or no buffer could be made.
bool build_shaped_text(const Font& font, std::string_view text, f32 size, GPU_Shaped_Text* result);
// Text at `position` (pixels, y downwards) in the screen camera's current layer.
void draw_screen_text(std::string_view text, Vector2 position, Color color);

struct Sprite;
// A sprite stretched over a rectangle (pixels, y downwards); nothing without a sprite.
void add_sprite_rectangle(Sprite_Batch* batch, const Sprite* sprite, Vector2 top_left, Vector2 size, Color color);

// The frame's debug lines (every frame) and timed notices (editor frames).
void draw_debug_messages();
void draw_display_messages(f32 now, f32 view_height);

// The sprite batch of the frame: emptied at frame start, filled during the frame.
extern Sprite_Batch current_sprite_batch;
void begin_frame_sprite_batch();
// Copies a batch into buffers of this frame; called while recording.
bool prepare_sprite_batch(Sprite_Batch* batch);
// Uploads a sprite batch's vertices into the frame and draws it (the frame
// renderer's sprite batch procedure).
void draw_sprite_batch_into_frame(VkCommandBuffer command_buffer, Sprite_Batch* batch, VkDescriptorSet frame_set, u32 camera_offset);
