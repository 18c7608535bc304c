#pragma once
// Effects are processors chained in singly linked lists and run in place over
// interleaved stereo f32 buffers on the audio thread: a source's chain inside its
// playback callback, a channel's chain over the channel's mixdown.
#include <atomic>

#include "core/array.h"
#include "core/math.h"
#include "core/types.h"

enum class Audio_Effect_Type : u64 {
    Spatilize = 0,
    LowPass = 1,  // has no processing; nothing creates one
    Delay = 2,
};

// Head of every effect record; each record begins with it.
struct Audio_Effect {
    Audio_Effect* next = nullptr;
    Audio_Effect_Type type = Audio_Effect_Type::Spatilize;
};

struct Audio_Effect_Spatilize {
    Audio_Effect head{nullptr, Audio_Effect_Type::Spatilize};
    Vector3 position;  // world position of the sound
    f32 range = 0;
};

struct Audio_Effect_Delay {
    Audio_Effect head{nullptr, Audio_Effect_Type::Delay};
    s64 delay_read = 0;   // positions in the line, in floats
    s64 delay_write = 0;
    Array_View<f32> delay_buffer;  // the line, interleaved samples
    f32 mix = 0;     // gain of the delayed signal added to the input
    f32 cutoff = 0;  // kept with the delay; the processing does not use it
};

// Where the sounds are heard from: written by the first-person camera every frame,
// read by the audio thread.
void set_audio_listener(Vector3 position, Vector3 forward);

struct Spatial_Gains {
    f32 left = 0;
    f32 right = 0;
    f32 attenuation = 0;
};

// Pan from the listener's sideways direction and attenuation by distance.
Spatial_Gains spatial_gains(Vector3 listener_position, Vector3 listener_forward, Vector3 position, f32 range);

// Dispatches on the effect's type; types without processing leave the samples as
// they are.
void apply_effect(Audio_Effect* effect, Array_View<f32> samples);
void apply_effect_chain(Audio_Effect* first, Array_View<f32> samples);

// The delay's random high-pass for a buffer of n floats: how many leading floats
// of its ordered spectrum are zeroed, one of n/3, n/8, n/20 and n/16 drawn from
// the calling thread's generator.
s64 delay_pick_cut(s64 n);
// Makes the delays' shared transform for buffers of `floats` floats and its
// working buffers, once; the mixer's set-up calls it so the audio thread never
// allocates. Delays run on buffers of another length unfiltered.
void prepare_delay_filter(s64 floats);
// Feeds `wet` into the delay line and adds the delayed signal to `samples`; both
// views have the same count, and may be the same view.
void delay_feed_line(Audio_Effect_Delay* delay, Array_View<f32> samples, Array_View<f32> wet);

Audio_Effect_Spatilize* make_spatializer(Vector3 position, f32 range);
// A delay with a zero-filled line of `line_length` floats.
Audio_Effect_Delay* make_delay(s64 line_length, f32 mix, f32 cutoff);
// Frees every effect of the chain and its line.
void free_effect_chain(Audio_Effect* first);

// Line length in floats of delay `index` (0..5) of the sound-effect channel's
// chain at `sample_rate`, computed in single precision.
s64 footsteps_delay_length(f64 sample_rate, s64 index);
// Six delays linked in order: the echo of the sound-effect channel.
Audio_Effect* build_footsteps_delay_chain(f64 sample_rate);
