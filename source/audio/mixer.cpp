#include "audio/mixer.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "audio/audio_worker.h"
#include "core/assert.h"
#include "core/page_touch.h"

Mixer mixer;

namespace {

// Main thread: while no device thread mixes, the commands are applied at once.
void take_commands_here(Mixer* mixer) {
    if (!mixer->mixed_on_device_thread) take_audio_commands(mixer);
}

}  // namespace

s64 add_audio_source(Mixer* mixer, const Audio_Source& source) {
    s64 channel_count = mixer->channels.count;  // set up by the main thread
    // Channel indices come from level files too: one that names no channel would
    // index past the channels on the audio thread.
    if (source.channel >= u64(channel_count)) {
        log_in_section(LOG_SECTION_AUDIO, ERROR, "Audio source names channel %, but there are % channels.", source.channel, channel_count);
        return -1;
    }
    // Ended sources count until the main thread takes them back: take them first.
    if (mixer->live_sources >= MAX_AUDIO_SOURCES) release_finished_audio_sources(mixer);
    if (mixer->live_sources >= MAX_AUDIO_SOURCES || !ring_push(&mixer->commands, Audio_Command{Audio_Command_Kind::Add, source})) {
        log_in_section(LOG_SECTION_AUDIO, ERROR, "% sounds play already; one more is not started.", MAX_AUDIO_SOURCES);
        return -1;
    }
    s64 before = mixer->live_sources;
    mixer->live_sources += 1;
    take_commands_here(mixer);
    return before;
}

void set_mixed_on_device_thread(Mixer* mixer, bool on_device_thread) {
    mixer->mixed_on_device_thread = on_device_thread;
    take_commands_here(mixer);
}

void prepare_channel_mixdowns(Mixer* mixer, s64 frames) {
    // Both are written through now: the mixing side's adds and copies never
    // touch a page for the first time.
    array_reserve(&mixer->playing, MAX_AUDIO_SOURCES);
    touch_pages(mixer->playing.data, sizeof(Audio_Source) * size_t(mixer->playing.capacity));
    {
        std::lock_guard lock(mixer->mutex_sources);
        array_reserve(&mixer->sources, MAX_AUDIO_SOURCES);
        touch_pages(mixer->sources.data, sizeof(Audio_Source) * size_t(mixer->sources.capacity));
    }
    std::lock_guard lock(mixer->mutex_channels);
    for (Channel& channel : mixer->channels) array_resize(&channel.mixdown_storage, 2 * frames);
}

void release_finished_audio_sources(Mixer* mixer) {
    audio_worker_free_retired();
    take_commands_here(mixer);
    Audio_Source source;
    while (ring_pop(&mixer->removed, &source)) {
        mixer->live_sources -= 1;
        if (source.release) source.release(&source);
    }
}

void clear_audio_sources(Mixer* mixer) {
    if (!ring_push(&mixer->commands, Audio_Command{Audio_Command_Kind::Clear, {}}))
        log_in_section(LOG_SECTION_AUDIO, ERROR, "The mixer takes no more commands; its sounds are not stopped.");
    if (!mixer->mixed_on_device_thread) release_finished_audio_sources(mixer);
}

namespace {

// Hands a source that left the mixer back to the main thread. The ring has room
// for every live source; were it ever full, the source would stay and play on.
bool hand_back(Mixer* mixer, const Audio_Source& source) { return ring_push(&mixer->removed, source); }

}  // namespace

void take_audio_commands(Mixer* mixer) {
    std::lock_guard lock(mixer->mutex_sources);
    Audio_Command command;
    while (ring_pop(&mixer->commands, &command)) {
        if (command.kind == Audio_Command_Kind::Add) {
            // The main thread keeps the live sources within the room reserved for
            // them: this never allocates on the device thread.
            array_add(&mixer->sources, command.source);
        } else {
            s64 kept = 0;
            for (const Audio_Source& source : mixer->sources)
                if (!hand_back(mixer, source)) mixer->sources[kept++] = source;
            mixer->sources.count = kept;
        }
    }
    mixer->source_count.store(mixer->sources.count, std::memory_order_release);
}

namespace {

bool has_ended(const Audio_Source& source) {
    u64 both = Destroy_When_Finished | Can_Be_Destroyed;
    return (source.flags & both) == both;
}

// One piece of a device buffer, no longer than the mixdowns, from the callback's
// copy of the sources. A source that ends stays in the copy, skipped, until the
// buffer is done.
void mix_piece(Mixer* mixer, Array_View<f32> scratch, f32* output, s64 frames) {
    s64 floats = 2 * frames;
    {
        std::lock_guard lock(mixer->mutex_channels);
        for (Channel& channel : mixer->channels) {
            channel.mixdown = {floats, channel.mixdown_storage.data};
            std::memset(channel.mixdown.data, 0, size_t(floats) * sizeof(f32));
        }
    }

    for (Audio_Source& source : mixer->playing) {
        if (has_ended(source)) continue;
        std::memset(scratch.data, 0, size_t(floats) * sizeof(f32));
        if (source.playback_callback) source.playback_callback(&source, {floats, scratch.data});
        if (floats >= 2) {
            f32* mixdown = mixer->channels[s64(source.channel)].mixdown.data;
            f32 volume = source.volume;
            for (s64 n = 0; n < floats; n += 1) mixdown[n] += scratch[n] * volume;
        }
    }

    {
        std::lock_guard lock(mixer->mutex_channels);
        for (Channel& channel : mixer->channels) {
            apply_effect_chain(channel.effect_chain, channel.mixdown);
            for (s64 n = 0; n < floats; n += 1) output[n] += channel.mixdown[n] * channel.volume;
            channel.mixdown = {};
        }
    }
}

// The sources as they are now, into the callback's copy.
void copy_sources(Mixer* mixer) {
    std::lock_guard lock(mixer->mutex_sources);
    s64 count = mixer->sources.count;
    // add_audio_source keeps the count within the copy's room; a mixer set up
    // without prepare_channel_mixdowns gets its room here.
    if (count > mixer->playing.capacity) array_reserve(&mixer->playing, count);
    mixer->playing.count = count;
    if (count > 0) std::memcpy(mixer->playing.data, mixer->sources.data, size_t(count) * sizeof(Audio_Source));
}

// Ended one-shots leave the sources for the main thread to free. Only the mixing
// side changes the sources, so the copy's indices still name the same ones;
// going from the last down, an unordered removal only moves in a source already
// looked at.
void remove_ended_sources(Mixer* mixer) {
    std::lock_guard lock(mixer->mutex_sources);
    for (s64 i = mixer->playing.count - 1; i >= 0; i -= 1) {
        const Audio_Source& source = mixer->playing[i];
        if (has_ended(source) && hand_back(mixer, source)) array_remove_unordered(&mixer->sources, i);
    }
    mixer->playing.count = 0;
    mixer->source_count.store(mixer->sources.count, std::memory_order_release);
}

}  // namespace

void mix_device_buffer(Mixer* mixer, Array_View<f32> source_scratch, f32* output, s64 frames) {
    qm_assert(source_scratch.count > 2 * frames, "The source scratch must hold more than one device buffer.");
    std::memset(output, 0, size_t(2 * frames) * sizeof(f32));
    if (mixer->channels.count == 0) return;
    // A mixer set up without prepare_channel_mixdowns (tools, tests) gets its room
    // here, on the calling thread.
    s64 room = mixer->channels[0].mixdown_storage.count / 2;
    if (room == 0) {
        prepare_channel_mixdowns(mixer, frames);
        room = frames;
    }
    take_audio_commands(mixer);
    copy_sources(mixer);
    for (s64 done = 0; done < frames; done += room) {
        s64 piece = frames - done < room ? frames - done : room;
        mix_piece(mixer, source_scratch, output + 2 * done, piece);
    }
    remove_ended_sources(mixer);
    limit_to_full_scale(output, 2 * frames);
}

f32 soft_limit(f32 sample) {
    // Up to the knee a sample passes untouched; above it the curve bends smoothly
    // towards full scale and never reaches past it.
    constexpr f32 KNEE = 0.9f;
    f32 size = std::fabs(sample);
    if (!(size > KNEE)) return sample;
    f32 bent = KNEE + (1 - KNEE) * std::tanh((size - KNEE) / (1 - KNEE));
    return sample < 0 ? -bent : bent;
}

void limit_to_full_scale(f32* samples, s64 count) {
    for (s64 n = 0; n < count; n += 1) samples[n] = soft_limit(samples[n]);
}

void measure_levels(const f32* output, s64 frames, f32* left, f32* right) {
    f64 sum_left = 0, sum_right = 0;
    for (s64 k = 0; k < frames; k += 1) {
        sum_left += std::fabs(output[2 * k]);
        sum_right += std::fabs(output[2 * k + 1]);
    }
    *left = frames > 0 ? f32(sum_left / f64(frames)) : 0;
    *right = frames > 0 ? f32(sum_right / f64(frames)) : 0;
}

void free_mixer(Mixer* mixer) {
    clear_audio_sources(mixer);
    for (Channel& channel : mixer->channels) {
        free_effect_chain(channel.effect_chain);
        array_free(&channel.mixdown_storage);
    }
    array_free(&mixer->channels);
    array_free(&mixer->playing);
    std::lock_guard lock(mixer->mutex_sources);
    array_free(&mixer->sources);
}
