#pragma once
// Playing Opus clips: each playing clip is a mixer source whose callback decodes
// the clip, converts it from Opus's 48 kHz to the device rate (which also gives
// pitch) and runs the source's own effects.
#include <opusfile.h>
#include <samplerate.h>

#include <atomic>

#include "core/asset_handle.h"
#include "audio/audio_clip.h"
#include "audio/audio_effects.h"
#include "audio/mixer.h"
#include "core/math.h"
#include "core/types.h"

constexpr s64 OPUS_IMMEDIATE_FLOATS = 20480;  // 10240 stereo frames at 48 kHz
// Device-rate frames made ahead of the device: the ring holds them, the worker
// keeps it filled to the lead.
constexpr s64 OPUS_RING_FRAMES = 8192;
constexpr s64 OPUS_FILL_LEAD_FRAMES = 4096;

struct Opus_Playback_Data {
    enum Flags : u64 { Playing = 1, Loop = 2 };
    f32 pitch = 1.0f;  // playback speed factor
    OggOpusFile* file = nullptr;
    SRC_STATE* resampler = nullptr;  // made when the playback is opened
    u64 flags = Playing | Loop;      // the audio callback's once the source is added
    // Floats (not frames) of decoded, not yet resampled audio at the start of
    // immediate_buffer.
    u64 current_write_offset = 0;
    f32 immediate_buffer[OPUS_IMMEDIATE_FLOATS] = {};

    // Filled by one thread (the audio worker, or the main thread before the
    // source joins the mixer), read by the audio callback.
    u64 fill_flags = 0;         // `flags` as opened; the filler never reads `flags`
    bool decoder_ended = false;  // the filler's: the stream gave its last sample
    f32 ring[OPUS_RING_FRAMES * 2] = {};
    std::atomic<u64> ring_written{0};  // frames ever put into the ring
    std::atomic<u64> ring_read{0};     // frames ever taken out
    // The filler put the last frames of a playback that ends (a one-shot's end,
    // a damaged clip, an empty loop).
    std::atomic<bool> ring_final{false};
};

// Input frames per output frame, inverted: sample_rate / (pitch * 48000).
f64 resampling_ratio(f64 sample_rate, f32 pitch);

// The playback callback of every clip source; audio thread. Copies what the
// filler made ahead and runs the source's effects; never decodes.
void opus_playback_callback(Audio_Source* source, Array_View<f32> output);
// Decodes and resamples until `lead_frames` device frames are ready (or the clip
// has ended). The fill procedure of clip sources runs it with the full lead.
void opus_playback_fill_to(Opus_Playback_Data* data, s64 lead_frames);
void opus_playback_fill(void* playback_data);

// Opens a decoder and a resampler on the clip's bytes; null when the clip is not
// a readable Opus stream.
Opus_Playback_Data* open_opus_playback(const Audio_Clip* clip, f32 pitch, u64 flags);
// Closes the decoder and resampler and frees the record, once the audio worker
// can no longer be filling it.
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
