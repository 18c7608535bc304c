#pragma once
// What gameplay asks of the frame, without the GPU records behind it: the
// headless server builds the game code and has no graphics device.
#include <string_view>

#include "core/math.h"

// The world camera of the player this instance controls.
void set_world_camera(const Matrix4& view, const Matrix4& projection);
// Every drawable entity of the world into the world camera's current layer; alpha
// is the fraction of a tick since the last one.
void submit_entities(f32 alpha);
// Text of the game's overlay at `position` (pixels, y downwards, the baseline's
// left end) with a shadow one pixel down and right; `color` is sRGB.
void draw_overlay_text(std::string_view text, Vector2 position, Color color);
// How wide the overlay text is, in pixels; its line height.
f32 overlay_text_width(std::string_view text);
f32 overlay_line_height();
// A named sprite centred on `center` (pixels), in a batch of its own for this
// frame (a batch draws from one atlas only).
void draw_screen_sprite_centered(std::string_view sprite_name, Vector2 center, Vector2 scale, Color color);
