#pragma once
// The output stream of the default audio device and the state beside the mixer.
#include <atomic>

#include <portaudio.h>

#include "audio/mixer.h"
#include "core/array.h"
#include "core/types.h"

constexpr s64 AUDIO_FRAMES_PER_BUFFER = 1024;

enum Audio_Channel_Index : u64 {
    AUDIO_CHANNEL_DEFAULT_1 = 0,
    AUDIO_CHANNEL_DEFAULT_2 = 1,
    AUDIO_CHANNEL_FOOTSTEPS = 2,  // every game sound effect; echoes through six delays
};

struct Audio_Meters {
    // Mean absolute left and right sample of the last device buffer, written by the
    // callback; the main thread reads them without waiting.
    std::atomic<f32> level_left{0};
    std::atomic<f32> level_right{0};
    // What the overlay shows, main thread only: springs towards the levels.
    f32 displayed_left = 0;
    f32 displayed_right = 0;
    f32 velocity_left = 0;
    f32 velocity_right = 0;
};

struct Audio_Device {
    bool initialized = false;   // PortAudio is up and the channels exist
    bool streaming = false;     // the stream was started
    f64 sample_rate = 0;
    Array<f32> source_scratch;  // sample_rate floats, the buffer each source plays into
    PaStream* stream = nullptr;
    std::atomic<u64> callbacks{0};  // device buffers mixed so far
    Audio_Meters meters;
    // The device watch, main thread only: the callbacks counted at the last look
    // and when the count last moved; a lost device and when to try it again.
    bool watching = false;
    u64 watched_callbacks = 0;
    f64 callbacks_moved_at = 0;
    bool device_lost = false;
    f64 next_reopen_at = 0;
};

extern Audio_Device audio_device;

// Start-up: PortAudio, the channels and their effects, and (except in the server
// role) the running stream. Failures are logged and leave the program silent.
void audio_init();
// The mixer's part of start-up: the source scratch and the three channels with the
// echo chain of the sound-effect channel, for `sample_rate`.
void audio_setup_mixer(f64 sample_rate);
// Stops the stream, ends PortAudio and frees the mixer: for tests and tools.
void audio_shutdown();
// Stops the stream and the thread that fills its sources, at the end of the
// program: a thread still running when the process exits aborts it. PortAudio
// stays loaded to the end, with the device libraries it opened.
void audio_stop_stream();

// Main thread, once a frame, with a steady clock's seconds. A stream whose device
// stopped (unplugged, its sound server gone) is noticed once, closed, and every
// sound dropped; while it is gone no sound is started (so none pile up in the
// mixer), and every few seconds the default device is opened again until one
// takes the stream.
void audio_watch_device(f64 now_seconds);

// The device callback: mixes one buffer of the mixer given as user data.
int audio_stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time_info,
                          PaStreamCallbackFlags status, void* user_data);
