#include "audio/opus_playback.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/log.h"
#include "audio/audio_device.h"
#include "audio/audio_worker.h"

namespace {

constexpr f64 OPUS_SAMPLE_RATE = 48000.0;
// Holes (lost or damaged packets the decoder skips) tolerated in one fill before
// the clip counts as corrupt.
constexpr int MAX_HOLES_PER_FILL = 8;
// Converter of a playback at its recorded pitch (music, ambience) on a device at
// another rate: band-limited.
constexpr int RESAMPLER_TYPE = SRC_SINC_FASTEST;
// Converter of a playback at another pitch: the game's varied one-shots, many at
// once. Interpolation costs a tenth of the band-limited converter; what it loses
// at the top of the band is not heard in footsteps and throws.
constexpr int PITCHED_RESAMPLER_TYPE = SRC_LINEAR;

// The clip has ended, or cannot go on: a one-shot is handed back to the mixer,
// anything else falls silent.
void end_playback(Audio_Source* source, Opus_Playback_Data* data) {
    if (source->flags & Destroy_When_Finished) source->flags |= Can_Be_Destroyed;
    else data->flags &= ~u64(Opus_Playback_Data::Playing);
}

// Decodes until `wanted_floats` are buffered, the buffer is full or the stream
// ends. False when the clip cannot go on (damaged); the end of a stream that does
// not loop sets decoder_ended.
bool decode_until(Opus_Playback_Data* data, u64 wanted_floats) {
    bool decoded_since_seek = true;
    int holes = 0;
    while (data->current_write_offset < wanted_floats && !data->decoder_ended) {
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
            if ((data->fill_flags & Opus_Playback_Data::Loop) && decoded_since_seek) {
                if (op_pcm_seek(data->file, 0) != 0) return false;
                decoded_since_seek = false;
                continue;
            }
            if (data->fill_flags & Opus_Playback_Data::Loop) return false;
            data->decoder_ended = true;
            return true;
        }
        if (result == OP_HOLE && ++holes < MAX_HOLES_PER_FILL) continue;
        return false;
    }
    return true;
}

}  // namespace

f64 resampling_ratio(f64 sample_rate, f32 pitch) { return sample_rate / (f64(pitch) * OPUS_SAMPLE_RATE); }

void opus_playback_fill_to(Opus_Playback_Data* data, s64 lead_frames) {
    if (!(data->fill_flags & Opus_Playback_Data::Playing) || data->ring_final.load(std::memory_order_relaxed)) return;
    f64 ratio = resampling_ratio(audio_device.sample_rate, data->pitch);
    // The converter takes ratios from 1/256 to 256; a playback at another pitch
    // ends at once.
    if (!(ratio >= 1.0 / 256 && ratio <= 256)) {
        data->ring_final.store(true, std::memory_order_release);
        return;
    }
    if (lead_frames > OPUS_RING_FRAMES) lead_frames = OPUS_RING_FRAMES;
    u64 written = data->ring_written.load(std::memory_order_relaxed);
    // Extra input the converter may hold back in its filter beyond the ratio.
    u64 slack_frames = 64;
    while (true) {
        u64 ready = written - data->ring_read.load(std::memory_order_acquire);
        if (ready >= u64(lead_frames)) return;
        u64 at = written % u64(OPUS_RING_FRAMES);
        u64 wanted = u64(lead_frames) - ready;
        if (wanted > u64(OPUS_RING_FRAMES) - at) wanted = u64(OPUS_RING_FRAMES) - at;

        // As much input as the ratio needs for the frames wanted: at a high pitch
        // that is more than the frames themselves.
        u64 input_frames = u64(std::ceil(f64(wanted) / ratio)) + slack_frames;
        bool can_go_on = decode_until(data, 2 * input_frames);

        SRC_DATA conversion{};
        conversion.data_in = data->immediate_buffer;
        conversion.input_frames = long(data->current_write_offset / 2);
        conversion.data_out = data->ring + 2 * at;
        conversion.output_frames = long(wanted);
        conversion.end_of_input = data->decoder_ended || !can_go_on ? 1 : 0;
        conversion.src_ratio = ratio;
        if (ratio == 1.0) {
            // Opus's own rate at the recorded pitch: the samples as they are.
            u64 frames = data->current_write_offset / 2 < wanted ? data->current_write_offset / 2 : wanted;
            std::memcpy(conversion.data_out, data->immediate_buffer, size_t(2 * frames) * sizeof(f32));
            conversion.input_frames_used = long(frames);
            conversion.output_frames_gen = long(frames);
        } else if (!data->resampler || src_process(data->resampler, &conversion) != 0) {
            data->ring_final.store(true, std::memory_order_release);
            return;
        }
        u64 used = u64(conversion.input_frames_used);
        u64 remaining = data->current_write_offset - 2 * used;
        std::memmove(data->immediate_buffer, data->immediate_buffer + 2 * used, remaining * sizeof(f32));
        data->current_write_offset = remaining;
        written += u64(conversion.output_frames_gen);
        data->ring_written.store(written, std::memory_order_release);

        if (conversion.output_frames_gen == 0) {
            if (conversion.end_of_input) {
                // Everything the clip held has been made.
                data->ring_final.store(true, std::memory_order_release);
                return;
            }
            // The converter wants more input than the ratio says; with a full
            // decode buffer it would never get it.
            if (data->current_write_offset + 2 >= u64(OPUS_IMMEDIATE_FLOATS)) {
                data->ring_final.store(true, std::memory_order_release);
                return;
            }
            slack_frames *= 2;
        }
    }
}

void opus_playback_fill(void* playback_data) {
    opus_playback_fill_to(static_cast<Opus_Playback_Data*>(playback_data), OPUS_FILL_LEAD_FRAMES);
}

void opus_playback_callback(Audio_Source* source, Array_View<f32> output) {
    auto* data = static_cast<Opus_Playback_Data*>(source->playback_data);
    if (!(data->flags & Opus_Playback_Data::Playing)) return;
    // Read before the written count: once final, that count is the last one.
    bool final = data->ring_final.load(std::memory_order_acquire);
    u64 written = data->ring_written.load(std::memory_order_acquire);
    u64 read = data->ring_read.load(std::memory_order_relaxed);
    u64 frames = u64(output.count / 2);
    if (frames > written - read) frames = written - read;  // the rest stays silent
    for (u64 copied = 0; copied < frames;) {
        u64 at = (read + copied) % u64(OPUS_RING_FRAMES);
        u64 piece = frames - copied;
        if (piece > u64(OPUS_RING_FRAMES) - at) piece = u64(OPUS_RING_FRAMES) - at;
        std::memcpy(output.data + 2 * copied, data->ring + 2 * at, size_t(2 * piece) * sizeof(f32));
        copied += piece;
    }
    data->ring_read.store(read + frames, std::memory_order_release);
    apply_effect_chain(source->effect_chain, output);
    if (final && read + frames == written) end_playback(source, data);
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
    data->fill_flags = flags;
    data->file = file;
    // Made here, on the caller's thread, so the audio threads never allocate one.
    data->resampler = src_new(pitch == 1.0f ? RESAMPLER_TYPE : PITCHED_RESAMPLER_TYPE, 2, &error);
    return data;
}

namespace {
void destroy_opus_playback(void* record) {
    auto* data = static_cast<Opus_Playback_Data*>(record);
    if (data->file) op_free(data->file);
    if (data->resampler) src_delete(data->resampler);
    delete data;
}
}  // namespace

void release_opus_playback(Opus_Playback_Data* data) {
    if (data) audio_worker_retire(data, destroy_opus_playback);
}

void release_clip_source(Audio_Source* source) {
    release_opus_playback(static_cast<Opus_Playback_Data*>(source->playback_data));
    free_effect_chain(source->effect_chain);
    source->playback_data = nullptr;
    source->effect_chain = nullptr;
}

namespace {
// The first device buffer is made here, so the source sounds from the first
// callback that mixes it; the worker makes the rest.
s64 add_clip_source(Audio_Source source) {
    source.fill = opus_playback_fill;
    opus_playback_fill_to(static_cast<Opus_Playback_Data*>(source.playback_data), AUDIO_FRAMES_PER_BUFFER);
    s64 index = add_audio_source(source);
    if (index >= 0) audio_worker_wake();
    return index;
}
}  // namespace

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
    s64 index = add_clip_source(source);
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
    if (add_clip_source(source) < 0) {
        release_clip_source(&source);
        return false;
    }
    return true;
}
