#pragma once
// Playing Opus clips: each playing clip is a mixer source whose callback decodes
// the clip, converts it from Opus's 48 kHz to the device rate (which also gives
// pitch) and runs the source's own effects.
#include <opusfile.h>
#include <samplerate.h>

#include "assets/asset_handle.h"
#include "audio/audio_clip.h"
#include "audio/audio_effects.h"
#include "audio/mixer.h"
#include "core/math.h"
#include "core/types.h"

constexpr s64 OPUS_IMMEDIATE_FLOATS = 20480;  // 10240 stereo frames at 48 kHz

struct Opus_Playback_Data {
    enum Flags : u64 { Playing = 1, Loop = 2 };
    f32 pitch = 1.0f;  // playback speed factor
    OggOpusFile* file = nullptr;
    SRC_STATE* resampler = nullptr;  // made on the first callback
    u64 flags = Playing | Loop;
    // Floats (not frames) of decoded, not yet resampled audio at the start of
    // immediate_buffer.
    u64 current_write_offset = 0;
    f32 immediate_buffer[OPUS_IMMEDIATE_FLOATS] = {};
};

// Input frames per output frame, inverted: sample_rate / (pitch * 48000).
f64 resampling_ratio(f64 sample_rate, f32 pitch);

// The playback callback of every clip source; audio thread.
void opus_playback_callback(Audio_Source* source, Array_View<f32> output);

// Opens a decoder on the clip's bytes; null when the clip is not a readable Opus
// stream.
Opus_Playback_Data* open_opus_playback(const Audio_Clip* clip, f32 pitch, u64 flags);
// Closes the decoder and resampler and frees the record.
void release_opus_playback(Opus_Playback_Data* data);
// Release procedure of clip sources: the playback data and the effect chain.
void release_clip_source(Audio_Source* source);

// A looping sound for a level entity. Returns the new source's index, or -1 when
// the clip does not open (the caller logs "Could not load clip %\n"); the chain
// then stays the caller's. On success the source owns the chain.
s64 start_level_sound(Generic_Asset clip, u64 channel, f32 volume, Audio_Effect* effect_chain);

// A one-shot sound at a world position, spatialised around the listener and
// removed by the mixer when it ends. Starts nothing while no stream runs. False
// when nothing was started.
bool play_sound_3d(Generic_Asset clip, Vector3 position, f32 range, f32 volume, u64 channel, f32 pitch);
