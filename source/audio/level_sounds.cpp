#include "audio/level_sounds.h"

#include "app/log.h"
#include "assets/asset_registry.h"
#include "audio/audio_device.h"
#include "audio/opus_playback.h"

namespace {

// Logs and leaves the entity uninitialised when the clip does not open.
template <typename Source>
void start(Source* source, Audio_Effect* effect_chain) {
    s64 index = start_level_sound(source->clip, source->channel, source->volume, effect_chain);
    if (index < 0) {
        log_message("Could not load clip %\n", asset_name(source->clip));
        free_effect_chain(effect_chain);
        return;
    }
    source->audio_source_index = index;
    source->initialized = true;
}

}  // namespace

void start_level_sound_2d(Audio_Source_2D* source) {
    if (source->initialized || !audio_device.streaming) return;
    start(source, nullptr);
}

void start_level_sound_3d(Audio_Source_3D* source) {
    if (source->initialized || !audio_device.streaming) return;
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
        if (slot.data.type == &TYPE_Audio_Source_2D) slot.data.data.audio_source_2d.initialized = false;
        else if (slot.data.type == &TYPE_Audio_Source_3D) slot.data.data.audio_source_3d.initialized = false;
    }
}
