#include "audio/opus_playback.h"

#include <cstring>
#include <new>

#include "app/log.h"
#include "audio/audio_device.h"

namespace {

constexpr f64 OPUS_SAMPLE_RATE = 48000.0;
// Holes (lost or damaged packets the decoder skips) tolerated in one callback
// before the clip counts as corrupt.
constexpr int MAX_HOLES_PER_CALLBACK = 8;

// The clip has ended, or cannot go on: a one-shot is handed back to the mixer,
// anything else falls silent.
void end_playback(Audio_Source* source, Opus_Playback_Data* data) {
    if (source->flags & Destroy_When_Finished) source->flags |= Can_Be_Destroyed;
    else data->flags &= ~u64(Opus_Playback_Data::Playing);
}

void decode_until(Audio_Source* source, Opus_Playback_Data* data, u64 wanted_floats) {
    bool decoded_since_seek = true;
    int holes = 0;
    while (data->current_write_offset < wanted_floats) {
        u64 room = u64(OPUS_IMMEDIATE_FLOATS) - data->current_write_offset;
        if (room < 2) break;
        int result = op_read_float_stereo(data->file, data->immediate_buffer + data->current_write_offset, int(room));
        if (result > 0) {
            data->current_write_offset += 2 * u64(result);
            decoded_since_seek = true;
            continue;
        }
        if (result == 0) {
            // End of the stream. A loop restarts, unless the clip gave nothing
            // since the last restart (an empty clip would spin here forever).
            if ((data->flags & Opus_Playback_Data::Loop) && decoded_since_seek) {
                if (op_pcm_seek(data->file, 0) != 0) {
                    end_playback(source, data);
                    return;
                }
                decoded_since_seek = false;
                continue;
            }
            end_playback(source, data);
            return;
        }
        if (result == OP_HOLE && ++holes < MAX_HOLES_PER_CALLBACK) continue;
        // A damaged clip stops its own source; the buffered audio still plays.
        end_playback(source, data);
        return;
    }
}

}  // namespace

f64 resampling_ratio(f64 sample_rate, f32 pitch) { return sample_rate / (f64(pitch) * OPUS_SAMPLE_RATE); }

void opus_playback_callback(Audio_Source* source, Array_View<f32> output) {
    auto* data = static_cast<Opus_Playback_Data*>(source->playback_data);
    if (!(data->flags & Opus_Playback_Data::Playing)) return;
    if (!data->resampler) {
        int error = 0;
        data->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    }

    decode_until(source, data, u64(output.count));
    if (!data->resampler) return;

    SRC_DATA conversion{};
    conversion.data_in = data->immediate_buffer;
    conversion.input_frames = long(data->current_write_offset / 2);
    conversion.data_out = output.data;
    conversion.output_frames = long(output.count / 2);
    conversion.end_of_input = 0;
    conversion.src_ratio = resampling_ratio(audio_device.sample_rate, data->pitch);
    // A ratio the converter rejects leaves this buffer silent.
    u64 used = 0;
    if (src_process(data->resampler, &conversion) == 0) used = u64(conversion.input_frames_used);

    u64 remaining = data->current_write_offset - 2 * used;
    std::memmove(data->immediate_buffer, data->immediate_buffer + 2 * used, remaining * sizeof(f32));
    apply_effect_chain(source->effect_chain, output);
    data->current_write_offset = remaining;
}

Opus_Playback_Data* open_opus_playback(const Audio_Clip* clip, f32 pitch, u64 flags) {
    if (!clip || clip->type != Audio_Clip::Type::Opus_Stream) return nullptr;
    int error = 0;
    OggOpusFile* file = op_open_memory(clip->data.data, size_t(clip->data.count), &error);
    if (!file || error != 0) {
        if (file) op_free(file);
        return nullptr;
    }
    auto* data = new (std::nothrow) Opus_Playback_Data;
    if (!data) std::abort();
    data->pitch = pitch;
    data->flags = flags;
    data->file = file;
    return data;
}

void release_opus_playback(Opus_Playback_Data* data) {
    if (!data) return;
    if (data->file) op_free(data->file);
    if (data->resampler) src_delete(data->resampler);
    delete data;
}

void release_clip_source(Audio_Source* source) {
    release_opus_playback(static_cast<Opus_Playback_Data*>(source->playback_data));
    free_effect_chain(source->effect_chain);
    source->playback_data = nullptr;
    source->effect_chain = nullptr;
}

s64 start_level_sound(Generic_Asset clip, u64 channel, f32 volume, Audio_Effect* effect_chain) {
    Opus_Playback_Data* data =
        open_opus_playback(get_audio_clip(clip), 1.0f, Opus_Playback_Data::Playing | Opus_Playback_Data::Loop);
    if (!data) return -1;
    Audio_Source source;
    source.channel = channel;
    source.volume = volume;
    source.flags = 0;
    source.playback_callback = opus_playback_callback;
    source.playback_data = data;
    source.effect_chain = effect_chain;
    source.release = release_clip_source;
    s64 index = add_audio_source(source);
    if (index < 0) release_opus_playback(data);
    return index;
}

bool play_sound_3d(Generic_Asset clip, Vector3 position, f32 range, f32 volume, u64 channel, f32 pitch) {
    // One-shots end only in the callback: without a stream they would pile up.
    if (!audio_device.streaming) return false;
    // Frees what the one-shots that ended since the last call owned.
    release_finished_audio_sources(&mixer);
    Opus_Playback_Data* data = open_opus_playback(get_audio_clip(clip), pitch, Opus_Playback_Data::Playing);
    if (!data) {
        log_in_section(LOG_SECTION_AUDIO, ERROR, "Could not load clip %\n", asset_name(clip));
        return false;
    }
    Audio_Source source;
    source.channel = channel;
    source.volume = volume;
    source.flags = Destroy_When_Finished;
    source.playback_callback = opus_playback_callback;
    source.playback_data = data;
    source.effect_chain = &make_spatializer(position, range)->head;
    source.release = release_clip_source;
    if (add_audio_source(source) < 0) {
        release_clip_source(&source);
        return false;
    }
    return true;
}
