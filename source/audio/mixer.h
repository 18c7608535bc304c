#pragma once
// The mixer: playing sources are summed into a fixed set of channels, each channel
// runs its effect chain and is added, scaled by its volume, into the device buffer.
#include <atomic>
#include <mutex>

#include "audio/audio_effects.h"
#include "core/array.h"
#include "core/spsc_ring.h"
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

enum class Audio_Command_Kind : u32 { Add, Clear };

// What the main thread asks of the mixing side.
struct Audio_Command {
    Audio_Command_Kind kind = Audio_Command_Kind::Add;
    Audio_Source source;  // Add only
};

// The main thread never waits for the audio threads: it hands commands over in
// one ring and takes the sources that left the mixer back from another. The
// mixing side (the device callback, or the main thread itself while no device
// thread mixes) drains the commands at the start of each buffer.
struct Mixer {
    Array<Channel> channels;
    // The mixing side's sources. It alone changes them, under mutex_sources; the
    // worker reads them under it.
    Array<Audio_Source> sources;
    // The callback's copy of `sources` for one device buffer: it mixes from the
    // copy so that mutex_sources is held only to copy and to change the list,
    // never through a whole mix that the worker would wait for.
    Array<Audio_Source> playing;
    Spsc_Ring<Audio_Command, 1024> commands;  // main thread to the mixing side
    // Every source that left the mixer, ended or cleared, back to the main thread,
    // which frees what it owns. It holds more than MAX_AUDIO_SOURCES, so it never
    // fills while the main thread keeps the live sources within that.
    Spsc_Ring<Audio_Source, 512> removed;
    std::atomic<s64> source_count{0};  // sources in the mixer after its last change
    // Main thread only: sources added and not yet handed back, and whether a
    // device thread mixes (else the main thread drains the commands itself).
    s64 live_sources = 0;
    bool mixed_on_device_thread = false;
    std::mutex mutex_channels;
    std::mutex mutex_sources;  // between the mixing side and the worker
};

extern Mixer mixer;

// Hands a source to the mixer; it plays from the next device buffer on. Returns
// how many sources were live before it, or -1 (logged) when it names no channel
// or the mixer is full. Never waits for the audio threads.
s64 add_audio_source(Mixer* mixer, const Audio_Source& source);
inline s64 add_audio_source(const Audio_Source& source) { return add_audio_source(&mixer, source); }

// Frees what the sources the mixer let go of own (ended one-shots, cleared
// sources). Main thread: play_sound_3d calls it, and the frame loop once per
// frame so a quiet game does not hold on to finished decoders.
void release_finished_audio_sources(Mixer* mixer);
// Drops every source. Without a device thread what they own is freed at once;
// with one, by release_finished_audio_sources once the callback has let them go
// (from its next buffer on). Never waits.
void clear_audio_sources(Mixer* mixer);
// Main thread: whether a device thread mixes from now on. Set before its stream
// starts and cleared after it has stopped.
void set_mixed_on_device_thread(Mixer* mixer, bool on_device_thread);
// The mixing side: applies the commands handed over so far. mix_device_buffer
// calls it; the main thread does while no device thread mixes.
void take_audio_commands(Mixer* mixer);
// Sources in the mixer as of its last change, for tests and tools.
inline s64 audio_source_count(const Mixer* mixer) { return mixer->source_count.load(std::memory_order_acquire); }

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
