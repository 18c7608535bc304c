#pragma once
// The level meters of the audio overlay: two bars springing towards the mean
// absolute left and right sample of the last device buffer, and the stream's CPU
// load.
#include <string_view>

#include "core/types.h"

constexpr f32 AUDIO_METER_OMEGA = 60.60606f;  // a smoothing time of 0.033 s

// Moves the displayed levels towards the measured ones; main thread, once a frame.
void update_audio_meters(f32 dt);

// Height in pixels of a bar for `level`: 300 pixels span -120 dB .. +3 dB.
f32 audio_meter_bar_height(f32 level);

// Drawing that does nothing, on purpose: what a drawing record starts with.
inline void draw_no_meter_text(std::string_view, f32, f32, void*) {}
inline void draw_no_meter_bar(std::string_view, f32, f32, f32, f32, void*) {}

// What the overlay draws, handed to whoever draws 2-D sprites and text.
struct Audio_Meter_Drawing {
    void (*draw_text)(std::string_view text, f32 x, f32 y, void* user_data) = draw_no_meter_text;
    // A bar of the "uibox" sprite, `width` wide, standing on (x, bottom_y) and
    // growing upwards (towards smaller y) by `height`.
    void (*draw_bar)(std::string_view sprite, f32 x, f32 bottom_y, f32 width, f32 height, void* user_data) = draw_no_meter_bar;
    void* user_data = nullptr;
};

// The overlay's frame: updates the meters, then draws the CPU load text and the two
// bars through `drawing`. Until the sprite batch exists the frame overlay passes
// callbacks that do nothing, and only the meter update has effect.
void draw_audio_meters(f32 dt, const Audio_Meter_Drawing& drawing);
