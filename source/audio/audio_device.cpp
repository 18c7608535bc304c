#include "audio/audio_device.h"

#include "core/tick.h"
#include "core/log.h"
#include "audio/audio_worker.h"
#include "audio/denormals.h"
#include "audio/level_sounds.h"
#include "core/assert.h"

Audio_Device audio_device;

namespace {

void add_channel(const char* name, f32 volume, Audio_Effect* effect_chain) {
    Channel channel;
    channel.volume = volume;
    channel.display_name = name;
    channel.effect_chain = effect_chain;
    array_add(&mixer.channels, channel);
}

// A device that asks for no buffer this long is gone (one buffer is about 20 ms).
constexpr f64 DEVICE_SILENCE_SECONDS = 3;
constexpr f64 REOPEN_EVERY_SECONDS = 2;

// Ends the stream and its worker. A lost device aborts: stopping waits for the
// queued buffers to play, which a device that is gone never does.
void close_stream(bool abort) {
    if (audio_device.stream) {
        if (abort) Pa_AbortStream(audio_device.stream);
        else Pa_StopStream(audio_device.stream);
        Pa_CloseStream(audio_device.stream);
        audio_device.stream = nullptr;
    }
    // The callback has run for the last time: the main thread applies the mixer's
    // commands from now on.
    set_mixed_on_device_thread(&mixer, false);
    audio_device.streaming = false;
    audio_worker_stop();
}

void lose_device() {
    close_stream(true);
    // Level sounds start again when the stream is back; one-shots are gone.
    stop_level_sounds();
    audio_device.device_lost = true;
    audio_device.watching = false;
    log_in_section(LOG_SECTION_AUDIO, NONE, "The audio device stopped; no sound is started until it returns.");
}

// PortAudio learns of devices only when it starts: it is started afresh, and the
// stream opened at the mixer's rate. Silent on failure: it is tried again later.
void reopen_device() {
    Pa_Terminate();
    if (Pa_Initialize() != paNoError || Pa_GetDefaultOutputDevice() == paNoDevice) return;
    PaError error = Pa_OpenDefaultStream(&audio_device.stream, 0, 2, paFloat32, audio_device.sample_rate,
                                         static_cast<unsigned long>(AUDIO_FRAMES_PER_BUFFER), audio_stream_callback, &mixer);
    if (error != paNoError) {
        audio_device.stream = nullptr;
        return;
    }
    audio_worker_start(&mixer);
    set_mixed_on_device_thread(&mixer, true);
    if (Pa_StartStream(audio_device.stream) != paNoError) {
        close_stream(true);
        return;
    }
    audio_device.streaming = true;
    audio_device.device_lost = false;
    log_in_section(LOG_SECTION_AUDIO, NONE, "The audio device is back.");
}

}  // namespace

void audio_watch_device(f64 now_seconds) {
    if (!audio_device.initialized || instance_is_server) return;
    if (audio_device.streaming) {
        u64 seen = audio_device.callbacks.load(std::memory_order_acquire);
        if (!audio_device.watching || seen != audio_device.watched_callbacks) {
            audio_device.watching = true;
            audio_device.watched_callbacks = seen;
            audio_device.callbacks_moved_at = now_seconds;
        }
        bool stopped = Pa_IsStreamActive(audio_device.stream) != 1;
        if (stopped || now_seconds - audio_device.callbacks_moved_at > DEVICE_SILENCE_SECONDS) {
            lose_device();
            audio_device.next_reopen_at = now_seconds + REOPEN_EVERY_SECONDS;
        }
        return;
    }
    if (audio_device.device_lost && now_seconds >= audio_device.next_reopen_at) {
        audio_device.next_reopen_at = now_seconds + REOPEN_EVERY_SECONDS;
        reopen_device();
    }
}

int audio_stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time_info,
                          PaStreamCallbackFlags status, void* user_data) {
    flush_denormals_to_zero();  // PortAudio owns the thread: its mode is set here
    Mixer* target = static_cast<Mixer*>(user_data);
    f32* out = static_cast<f32*>(output);
    Array_View<f32> scratch{audio_device.source_scratch.count, audio_device.source_scratch.data};
    mix_device_buffer(target, scratch, out, s64(frames));

    f32 left, right;
    measure_levels(out, s64(frames), &left, &right);
    audio_device.meters.level_left.store(left, std::memory_order_relaxed);
    audio_device.meters.level_right.store(right, std::memory_order_relaxed);
    audio_device.callbacks.fetch_add(1, std::memory_order_release);
    // The sources' buffers have room again.
    audio_worker_wake();
    return paContinue;
}

void audio_setup_mixer(f64 sample_rate) {
    audio_device.sample_rate = sample_rate;
    // Holds more than any device buffer: the rate is above 2048 Hz.
    array_resize(&audio_device.source_scratch, s64(sample_rate));
    add_channel("Default channel 1", 0.7f, nullptr);
    add_channel("Default channel 2", 0.7f, nullptr);
    add_channel("Footsteps", 1.0f, build_footsteps_delay_chain(sample_rate));
    // Everything the callback works in is made now: it never allocates.
    prepare_channel_mixdowns(&mixer, AUDIO_FRAMES_PER_BUFFER);
    prepare_delay_filter(2 * AUDIO_FRAMES_PER_BUFFER);
    // No stream runs yet, so this thread is the only side of both rings.
    ring_touch_free_slots(&mixer.commands);
    ring_touch_free_slots(&mixer.removed);
}

void audio_init() {
    PaError error = Pa_Initialize();
    if (error != paNoError) {
        log_error("Error while initializing Portaudio: %.", s64(error));
        return;
    }
    audio_device.initialized = true;

    // A machine without sound hardware has no default device. The mixer is still
    // set up (at the Opus rate) so sources can be added, but nothing is played.
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    bool has_device = info && info->defaultSampleRate > 2 * AUDIO_FRAMES_PER_BUFFER;
    if (!info) log_error("There is no audio output device; the program runs without sound.");
    else if (!has_device)
        log_error("The audio output device's sample rate % is unusable; the program runs without sound.",
                  info->defaultSampleRate);
    audio_setup_mixer(has_device ? info->defaultSampleRate : 48000.0);
    if (!has_device) return;

    log_in_section(LOG_SECTION_AUDIO, NONE, "sample rate: %", audio_device.sample_rate);

    if (instance_is_server) return;

    error = Pa_OpenDefaultStream(&audio_device.stream, 0, 2, paFloat32, audio_device.sample_rate,
                                 static_cast<unsigned long>(AUDIO_FRAMES_PER_BUFFER), audio_stream_callback, &mixer);
    if (error != paNoError) {
        audio_device.stream = nullptr;
        log_error("Error in Pa_OpenDefaultStream(): %.", s64(error));
        return;
    }
    audio_worker_start(&mixer);
    set_mixed_on_device_thread(&mixer, true);
    error = Pa_StartStream(audio_device.stream);
    if (error != paNoError) {
        set_mixed_on_device_thread(&mixer, false);
        log_error("Error in Pa_StartStream(): %.", s64(error));
        return;
    }
    audio_device.streaming = true;
}

void audio_stop_stream() { close_stream(false); }

void audio_shutdown() {
    audio_stop_stream();
    if (audio_device.initialized) Pa_Terminate();
    free_mixer(&mixer);
    array_free(&audio_device.source_scratch);
    audio_device.initialized = false;
    audio_device.streaming = false;
    audio_device.stream = nullptr;
    audio_device.sample_rate = 0;
    audio_device.callbacks = 0;
    audio_device.watching = false;
    audio_device.device_lost = false;
    audio_device.meters.level_left = 0;
    audio_device.meters.level_right = 0;
    audio_device.meters.displayed_left = audio_device.meters.displayed_right = 0;
    audio_device.meters.velocity_left = audio_device.meters.velocity_right = 0;
}
