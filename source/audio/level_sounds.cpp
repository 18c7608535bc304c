#include "audio/level_sounds.h"

#include "core/log.h"
#include "assets/asset_registry.h"
#include "audio/audio_device.h"
#include "audio/opus_playback.h"

namespace {

// A sound that does not start (its clip does not open, it names no channel, the
// mixer is full) is logged once and not tried again until play starts anew: its
// index is left negative.
constexpr s64 LEVEL_SOUND_FAILED = -1;

template <typename Source>
bool may_start(const Source* source) {
    return !source->initialized && source->audio_source_index != LEVEL_SOUND_FAILED && audio_device.streaming;
}

template <typename Source>
void start(Source* source, Audio_Effect* effect_chain) {
    s64 index = start_level_sound(source->clip, source->channel, source->volume, effect_chain);
    if (index < 0) {
        log_message("Could not load clip %\n", asset_name(source->clip));
        free_effect_chain(effect_chain);
        source->audio_source_index = LEVEL_SOUND_FAILED;
        return;
    }
    source->audio_source_index = index;
    source->initialized = true;
}

// Not started, and to be tried again at the next play.
template <typename Source>
Source reset_level_sound(Source source) {
    source.initialized = false;
    source.audio_source_index = 0;
    return source;
}

}  // namespace

void start_level_sound_2d(Audio_Source_2D* source) {
    if (!may_start(source)) return;
    start(source, nullptr);
}

void start_level_sound_3d(Audio_Source_3D* source) {
    if (!may_start(source)) return;
    const Transform* transform = get_entity(source->transform);
    Vector3 position = transform ? transform->position : Vector3{};
    start(source, &make_spatializer(position, source->range)->head);
}

void start_level_sounds() {
    for (Slot& slot : world.slots) {
        if (!slot.occupied) continue;
        if (slot.data.type == &TYPE_Audio_Source_2D) start_level_sound_2d(&slot.data.data.audio_source_2d);
        else if (slot.data.type == &TYPE_Audio_Source_3D) start_level_sound_3d(&slot.data.data.audio_source_3d);
    }
}

void stop_level_sounds() {
    // Every source's release closes its decoder and frees its playback data and
    // effects, level sounds and one-shots alike.
    clear_audio_sources(&mixer);
    for (Slot& slot : world.slots) {
        if (!slot.occupied) continue;
        if (slot.data.type == &TYPE_Audio_Source_2D) slot.data.data.audio_source_2d = reset_level_sound(slot.data.data.audio_source_2d);
        else if (slot.data.type == &TYPE_Audio_Source_3D) slot.data.data.audio_source_3d = reset_level_sound(slot.data.data.audio_source_3d);
    }
}
