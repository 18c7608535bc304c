/*
 * Smooths the device's measured left and right levels into bar heights each frame, then draws them
 * beside the stream's CPU load through the caller's callbacks.
 */
#include "audio/audio_meters.h"

#include <cmath>

#include "audio/audio_device.h"
#include "core/spring.h"
#include "core/strings.h"

void update_audio_meters(f32 dt) {
    Audio_Meters* meters = &audio_device.meters;
    spring_update(&meters->displayed_left, &meters->velocity_left, meters->level_left.load(std::memory_order_relaxed), AUDIO_METER_OMEGA, dt);
    spring_update(&meters->displayed_right, &meters->velocity_right, meters->level_right.load(std::memory_order_relaxed), AUDIO_METER_OMEGA,
                  dt);
}

f32 audio_meter_bar_height(f32 level) {
    // A level of zero or below is floored at 0.0001 so the logarithm stays finite.
    f32 decibels = 20.0f * std::log(std::fmax(level, 0.0001f));
    decibels = std::fmin(std::fmax(decibels, -120.0f), 3.0f);
    // Linear over the clamped range: -120 gives 0 pixels, 3 gives 300, 0 gives about 292.7.
    return 300.0f * (decibels + 120.0f) / 123.0f;
}

void draw_audio_meters(f32 dt, const Audio_Meter_Drawing& drawing) {
    update_audio_meters(dt);
    f32 left = audio_device.meters.displayed_left, right = audio_device.meters.displayed_right;
    // With no open stream the load shows as 0.
    f64 load = audio_device.stream ? Pa_GetStreamCpuLoad(audio_device.stream) : 0.0;
    drawing.draw_text(format("Audio CPU load: %", load * 100.0), 32, 620, drawing.user_data);
    drawing.draw_bar("uibox", 32, 600, 4, audio_meter_bar_height(left), drawing.user_data);
    drawing.draw_bar("uibox", 40, 600, 4, audio_meter_bar_height(right), drawing.user_data);
}
