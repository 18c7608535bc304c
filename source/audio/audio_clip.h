#pragma once
// Audio clips: packed Opus files, referred to in place.
#include <string_view>

#include "core/asset_handle.h"
#include "assets/asset_registry.h"
#include "core/array.h"
#include "core/types.h"

struct Audio_Clip {
    enum class Type : u64 { Opus_Stream = 0, PCM = 1 };
    Type type = Type::Opus_Stream;  // every clip is an Opus stream; nothing plays PCM
    Array_View<const u8> data;      // the whole Ogg Opus file as packed
};

extern Asset_Storage_Array<Audio_Clip> audio_clips;

// Null for a handle that names no loaded clip.
Audio_Clip* get_audio_clip(Generic_Asset handle);
