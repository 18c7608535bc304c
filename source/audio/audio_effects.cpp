/*
 * Runs a chain of effects over interleaved stereo samples in place. A spatializer scales left and
 * right by where the source lies from the listener. A delay feeds a copy of the buffer, with its
 * lowest frequency bins zeroed, into a circular echo line and mixes the echoes back in. Low-pass
 * passes samples through. The listener is written through relaxed atomics and read by the
 * spatializer. All delays share one transform setup and two work buffers, which
 * prepare_delay_filter makes. Chains are singly linked through each effect's head and freed by
 * type.
 */
#include "audio/audio_effects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/real_fft.h"
#include "core/assert.h"
#include "core/page_touch.h"
#include "core/random.h"

namespace {
// Each component is read on its own, so a buffer may see a mix of two updates,
// which is harmless.
struct Audio_Listener {
    // Atomic components let one thread set the listener while the audio callback reads it without
    // a lock.
    std::atomic<f32> position_x{0}, position_y{0}, position_z{0};
    std::atomic<f32> forward_x{0}, forward_y{0}, forward_z{0};
};
Audio_Listener audio_listener;
}  // namespace

namespace {

// One transform setup for all delays, with its two working buffers. It is made
// before the stream starts (prepare_delay_filter), so the audio thread never
// allocates; only the audio thread uses it afterwards.
Real_FFT delay_fft;
// Set once: later prepare calls return early, so the first caller's length fixes the transform
// length.
bool delay_fft_made = false;
Array<f32> delay_wet;
Array<f32> delay_spectrum;

void process_spatializer(const Audio_Effect_Spatilize* effect, Array_View<f32> x) {
    // Samples interleave left and right: even positions are left, odd positions are right.
    qm_assert(x.count % 2 == 0, "Expecting stereo input.");
    Vector3 listener_position{audio_listener.position_x.load(std::memory_order_relaxed),
                              audio_listener.position_y.load(std::memory_order_relaxed),
                              audio_listener.position_z.load(std::memory_order_relaxed)};
    Vector3 listener_forward{audio_listener.forward_x.load(std::memory_order_relaxed),
                             audio_listener.forward_y.load(std::memory_order_relaxed),
                             audio_listener.forward_z.load(std::memory_order_relaxed)};
    Spatial_Gains gains = spatial_gains(listener_position, listener_forward, effect->position, effect->range);
    if (x.count < 2) return;
    // Example: side 1 gives left 0.75 and right 0.25; with attenuation 0.5 the samples are scaled
    // by 0.375 and 0.125.
    f32 left = gains.left * gains.attenuation;
    f32 right = gains.right * gains.attenuation;
    for (s64 k = 0; k < x.count / 2; k += 1) {
        x[2 * k] *= left;
        x[2 * k + 1] *= right;
    }
}

void process_delay(Audio_Effect_Delay* delay, Array_View<f32> x) {
    s64 n = x.count;
    // Only made here when a delay runs without the mixer's set-up (tools, tests).
    if (!delay_fft_made) prepare_delay_filter(n);
    // The filter needs the setup's length; a buffer of another length (the mixer
    // never makes one) is delayed unfiltered.
    if (delay_fft.length != n || n <= 0) {
        delay_feed_line(delay, x, x);
        return;
    }
    Array_View<f32> wet{n, delay_wet.data};
    real_fft_forward_ordered(&delay_fft, x.data, delay_spectrum.data);
    // A random fraction of n, chosen afresh for each buffer, so the number of low bins removed
    // varies between buffers.
    s64 cut = delay_pick_cut(n);
    for (s64 i = 0; i < cut; i += 1) delay_spectrum[i] = 0;
    real_fft_backward_ordered(&delay_fft, delay_spectrum.data, wet.data);
    // The unnormalised forward and backward round trip scales by the length, so 1/n restores the
    // input's level, e.g. 1/2048 for 2048 floats.
    f32 scale = 1.0f / f32(delay_fft.length);
    for (s64 i = 0; i < n; i += 1) wet[i] *= scale;
    // The line takes the filtered copy, while the unfiltered buffer receives the echoes.
    delay_feed_line(delay, x, wet);
}

}  // namespace

// Sizes the transform and both work buffers to `floats`; audio_setup_mixer passes twice the frames
// per buffer, the float count of one stereo buffer.
void prepare_delay_filter(s64 floats) {
    if (delay_fft_made) return;
    delay_fft_made = true;
    real_fft_create(&delay_fft, floats);
    array_resize(&delay_wet, floats);
    array_resize(&delay_spectrum, floats);
}

void set_audio_listener(Vector3 position, Vector3 forward) {
    audio_listener.position_x.store(position.x, std::memory_order_relaxed);
    audio_listener.position_y.store(position.y, std::memory_order_relaxed);
    audio_listener.position_z.store(position.z, std::memory_order_relaxed);
    audio_listener.forward_x.store(forward.x, std::memory_order_relaxed);
    audio_listener.forward_y.store(forward.y, std::memory_order_relaxed);
    audio_listener.forward_z.store(forward.z, std::memory_order_relaxed);
}

Spatial_Gains spatial_gains(Vector3 listener_position, Vector3 listener_forward, Vector3 position, f32 range) {
    // Only x and z of the forward vector count. A zero forward leaves fx and fz at 0, so side is 0
    // and both gains are 0.5.
    f32 forward_length = length(listener_forward);
    f32 fx = 0, fz = 0;
    if (forward_length > 0) {
        fx = listener_forward.x / forward_length;
        fz = listener_forward.z / forward_length;
    }
    // Points from the source to the listener; u is its unit direction, or zero when the two
    // coincide.
    Vector3 d = listener_position - position;
    f32 distance = length(d);
    Vector3 u = distance > 0 ? d / distance : Vector3{};
    // Dot product of cross(forward, up) with the direction: -1 .. 1.
    f32 side = fx * u.z - fz * u.x;
    Spatial_Gains gains;
    // Maps side -1..1 linearly to left 0.25..0.75; right takes the rest, so the pair always sums
    // to 1.
    gains.left = (1 - (1 - side) * 0.5f) * 0.5f + 0.25f;
    gains.right = 1 - gains.left;
    // The result is range / distance²: range 100 at distance 20 gives 0.25. Nearer than
    // sqrt(range) the value exceeds 1 and plays at full level after the clamp, as does distance 0
    // with a positive range.
    f32 attenuation = 1.0f / (std::pow(distance, 2.0f) / range);
    // 0/0 (at the listener with no range) counts as silent, like any zero range.
    if (std::isnan(attenuation)) attenuation = 0;
    gains.attenuation = std::fmin(std::fmax(attenuation, 0.0f), 1.0f);
    return gains;
}

// Divides n by 3, 8, 20 or 16, picked by the thread's generator; for n 1024 the cut is 341, 128,
// 51 or 64 bins.
s64 delay_pick_cut(s64 n) {
    static constexpr s64 divisors[4] = {3, 8, 20, 16};
    return n / divisors[random_next(thread_random()) % 4];
}

void delay_feed_line(Audio_Effect_Delay* delay, Array_View<f32> x, Array_View<f32> wet) {
    s64 line_length = delay->delay_buffer.count;
    // A delay made with no line leaves the buffer untouched.
    if (line_length <= 0) return;
    f32* line = delay->delay_buffer.data;
    for (s64 i = 0; i < x.count; i += 1) {
        s64 w = (i + delay->delay_write) % line_length;
        // Each pass halves what the slot held and adds the new sample, so an echo fades by half
        // every time the write position comes round. The write precedes the read-back, so when wet
        // and x are one buffer the line takes each sample before its echo is added.
        line[w] = line[w] * 0.5f + wet[i];
        x[i] += line[(i + delay->delay_read) % line_length] * delay->mix;
    }
    // Both positions advance by the buffer's length modulo the line, so the gap between them, the
    // echo's delay in samples, stays fixed.
    delay->delay_read = (delay->delay_read + x.count) % line_length;
    delay->delay_write = (delay->delay_write + x.count) % line_length;
}

void apply_effect(Audio_Effect* effect, Array_View<f32> samples) {
    // The casts need the Audio_Effect head to sit at the start of each effect type, since chains
    // link the head's address.
    switch (effect->type) {
        case Audio_Effect_Type::Spatilize:
            process_spatializer(reinterpret_cast<Audio_Effect_Spatilize*>(effect), samples);
            break;
        case Audio_Effect_Type::Delay:
            process_delay(reinterpret_cast<Audio_Effect_Delay*>(effect), samples);
            break;
        case Audio_Effect_Type::LowPass:
            break;
    }
}

// Effects run in link order, each on the output of the one before.
void apply_effect_chain(Audio_Effect* first, Array_View<f32> samples) {
    for (Audio_Effect* effect = first; effect; effect = effect->next) apply_effect(effect, samples);
}

Audio_Effect_Spatilize* make_spatializer(Vector3 position, f32 range) {
    auto* effect = new (std::nothrow) Audio_Effect_Spatilize;
    // A failed allocation aborts instead of returning null, so callers never check.
    if (!effect) std::abort();
    effect->position = position;
    effect->range = range;
    return effect;
}

Audio_Effect_Delay* make_delay(s64 line_length, f32 mix, f32 cutoff) {
    auto* effect = new (std::nothrow) Audio_Effect_Delay;
    if (!effect) std::abort();
    if (line_length > 0) {
        // calloc gives a zeroed line, so the first pass through it echoes silence.
        f32* line = static_cast<f32*>(std::calloc(size_t(line_length), sizeof(f32)));
        if (!line) std::abort();
        // The callback writes the line; a long one comes fresh from the system.
        touch_pages(line, size_t(line_length) * sizeof(f32));
        effect->delay_buffer = {line_length, line};
    }
    effect->mix = mix;
    effect->cutoff = cutoff;
    return effect;
}

void free_effect_chain(Audio_Effect* first) {
    while (first) {
        Audio_Effect* next = first->next;
        // Each effect is freed as the type it was allocated as; a delay frees its calloc'd line
        // first.
        switch (first->type) {
            case Audio_Effect_Type::Spatilize:
                delete reinterpret_cast<Audio_Effect_Spatilize*>(first);
                break;
            case Audio_Effect_Type::Delay: {
                auto* delay = reinterpret_cast<Audio_Effect_Delay*>(first);
                std::free(delay->delay_buffer.data);
                delete delay;
                break;
            }
            case Audio_Effect_Type::LowPass:
                delete first;
                break;
        }
        first = next;
    }
}

// Line lengths in samples: index 0 is about 0.321 s, and index k above 0 is k × 0.128 s; at 48000
// Hz this gives 15428, then 6136, 12272 and 18408 for indices 1 to 3.
s64 footsteps_delay_length(f64 sample_rate, s64 index) {
    f32 rate = f32(sample_rate);
    if (index == 0) return s64(rate * 0.32143f);
    f32 multiplier = f32(index) * 0.1278342f;
    return s64(rate * multiplier);
}

// Six delays in creation order: the first mixes at 0.13, the other five at 0.03, all with cutoff
// 12000.
Audio_Effect* build_footsteps_delay_chain(f64 sample_rate) {
    Audio_Effect* first = nullptr;
    // `link` addresses the pointer to fill next, first `first` and then each new delay's next, so
    // the chain keeps creation order and ends in the last delay's next.
    Audio_Effect** link = &first;
    for (s64 i = 0; i < 6; i += 1) {
        Audio_Effect_Delay* delay = make_delay(footsteps_delay_length(sample_rate, i), i == 0 ? 0.13f : 0.03f, 12000);
        *link = &delay->head;
        link = &delay->head.next;
    }
    return first;
}
