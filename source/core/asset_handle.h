#pragma once
// Handles into the asset storages: {type, id, gen}. The invalid handle has type
// None and id = gen = 4294967295.
#include "core/types.h"

enum class Asset_Type : u8 {
    None,
    Texture,
    Mesh,
    Material,
    Sprite_Atlas,
    Sprite,
    Pipeline,
    Descriptor_Set_Layout,
    Audio_Clip,
    Font,
};

constexpr u64 INVALID_HANDLE_ID = 4294967295ull;

struct Generic_Asset {
    Asset_Type type = Asset_Type::None;
    u64 id = INVALID_HANDLE_ID;
    u64 gen = INVALID_HANDLE_ID;
};

inline bool operator==(const Generic_Asset& a, const Generic_Asset& b) {
    return a.type == b.type && a.id == b.id && a.gen == b.gen;
}

// A handle whose kind is known where it is declared; same layout as Generic_Asset.
template <Asset_Type Kind>
struct Asset {
    Asset_Type type = Asset_Type::None;
    u64 id = INVALID_HANDLE_ID;
    u64 gen = INVALID_HANDLE_ID;

    static constexpr Asset_Type kind = Kind;
    operator Generic_Asset() const { return {type, id, gen}; }
    static Asset from(Generic_Asset g) { return {g.type, g.id, g.gen}; }
};

const char* asset_type_name(Asset_Type type);
