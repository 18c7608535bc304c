#pragma once
// The mixer: playing sources are summed into a fixed set of channels, each channel
// runs its effect chain and is added, scaled by its volume, into the device buffer.
#include <mutex>

#include "audio/audio_effects.h"
#include "core/array.h"
#include "core/types.h"

enum Audio_Source_Flags : u64 {
    Destroy_When_Finished = 1,  // the creator wants the source removed when it ends
    Can_Be_Destroyed = 2,       // set by the playback callback when the sound has ended
};

struct Audio_Source;
// Fills the view (2F zeroed floats) with up to F interleaved stereo frames at the
// device rate; called on the audio thread on the callback's copy of the source.
using Audio_Playback_Callback = void (*)(Audio_Source* source, Array_View<f32> output);
// Frees what the source owns; called on the main thread once the source has left
// the mixer.
using Audio_Source_Release = void (*)(Audio_Source* source);
// Makes the source's samples ahead of the device (decoding, resampling) so its
// playback callback only copies them; called on the audio worker thread with the
// source's playback data.
using Audio_Source_Fill = void (*)(void* playback_data);

struct Audio_Source {
    u64 channel = 0;
    f32 volume = 0;
    u64 flags = 0;
    Audio_Playback_Callback playback_callback = nullptr;
    void* playback_data = nullptr;
    Audio_Effect* effect_chain = nullptr;
    Audio_Source_Release release = nullptr;
    Audio_Source_Fill fill = nullptr;  // null: the playback callback makes its samples itself
};

struct Channel {
    f32 volume = 0;
    f32 pan = 0;                  // kept, not applied
    Array_View<f32> mixdown;      // valid during one callback only
    Array<f32> mixdown_storage;   // made before the stream starts; the mixdown lives in it
    const char* display_name = "";
    Audio_Effect* effect_chain = nullptr;
};

// Sources one mixer plays at once; one more is refused (logged). The callback's
// copy of the list is made this large up front so that it never allocates.
constexpr s64 MAX_AUDIO_SOURCES = 256;

struct Mixer {
    Array<Channel> channels;
    Array<Audio_Source> sources;
    // The callback's copy of `sources` for one device buffer: it mixes from the
    // copy so that mutex_sources is held only to copy and to remove ended
    // sources, never through a whole mix that the main thread would wait for.
    Array<Audio_Source> playing;
    // Sources the callback removed whose owned data the main thread still has to
    // free. Its capacity always covers every live source, so the callback never
    // grows it.
    Array<Audio_Source> finished;
    std::mutex mutex_channels;
    std::mutex mutex_sources;
    // Held by the callback while it mixes its copy; whoever frees sources that may
    // be in the copy (clear_audio_sources) waits for it. Taken before mutex_sources.
    std::mutex mutex_mixing;
};

extern Mixer mixer;

// Appends a source; it plays from the next device buffer on. Returns its index,
// or -1 (logged) when it names no channel or the mixer is full.
s64 add_audio_source(Mixer* mixer, const Audio_Source& source);
inline s64 add_audio_source(const Audio_Source& source) { return add_audio_source(&mixer, source); }

// Frees what the sources removed by the callback own (ended one-shots). Main
// thread: play_sound_3d calls it, and the frame loop should once per frame so a
// quiet game does not hold on to finished decoders.
void release_finished_audio_sources(Mixer* mixer);
// Drops every source, playing or finished, and frees what they own; waits for a
// mix under way to end.
void clear_audio_sources(Mixer* mixer);

// Gives every channel room to mix `frames` frames at once. Buffers longer than
// that are mixed in pieces of it.
void prepare_channel_mixdowns(Mixer* mixer, s64 frames);

// Mixes one device buffer of `frames` frames into `output` (2 * frames floats):
// sources into channel mixdowns, channel effects, channels into the output, then
// the soft limiter.
// `source_scratch` must hold more than 2 * frames floats. Allocates nothing once
// the mixdowns are prepared.
void mix_device_buffer(Mixer* mixer, Array_View<f32> source_scratch, f32* output, s64 frames);

// The final mix's soft limiter: several loud sounds at once would go past full
// scale and clip hard at the device. Samples up to 0.9 pass unchanged; louder
// ones bend smoothly towards 1 and never exceed it.
f32 soft_limit(f32 sample);
void limit_to_full_scale(f32* samples, s64 count);

// Mean absolute left and right sample of an interleaved stereo buffer.
void measure_levels(const f32* output, s64 frames, f32* left, f32* right);

void free_mixer(Mixer* mixer);
