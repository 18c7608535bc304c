/*
 * Registers packed audio files as clips that point straight at the package's bytes. Clips are
 * looked up by handle only after the handle's type is checked.
 */
#include "audio/audio_clip.h"

#include "platform/package.h"

Asset_Storage_Array<Audio_Clip> audio_clips;

Audio_Clip* get_audio_clip(Generic_Asset handle) {
    if (handle.type != Asset_Type::Audio_Clip) return nullptr;
    return get_asset(&audio_clips, handle);
}

Generic_Asset load_audio_clip(std::string_view name) {
    Generic_Asset registered = find_asset(name);
    if (registered.type != Asset_Type::None) return registered;
    bool found = false;
    std::string_view bytes = find_packed_file(name, &found);
    if (!found) return {};
    Audio_Clip clip;
    // No bytes are copied: the clip's view is valid only as long as the packed file's bytes are.
    clip.data = {s64(bytes.size()), reinterpret_cast<const u8*>(bytes.data())};
    u64 index = store_asset(&audio_clips, clip, name);
    Generic_Asset handle = handle_of_slot(audio_clips, Asset_Type::Audio_Clip, index);
    register_asset(name, handle);
    return handle;
}
