#pragma once
// Sprites and sprite atlases: thin records over textures for 2-D drawing.
#include <string>
#include <vector>

#include "assets/asset_registry.h"
#include "core/math.h"

// A named rectangle of an atlas.
struct Sprite_Entry {
    Vector2 position;
    Vector2 size;
    Vector2 uv_offset;
    Vector2 uv_size;
    std::string name;
};

struct Sprite_Atlas {
    u32 width = 0;
    u32 height = 0;
    Asset<Asset_Type::Texture> texture;
    std::vector<Sprite_Entry> sprites;
};

struct Sprite {
    Asset<Asset_Type::Sprite_Atlas> atlas;
    Color color = {1, 1, 1, 1};
    Vector2 uv_offset = {0, 0};  // normalised texture coordinates
    Vector2 uv_size = {1, 1};
    Vector2 size = {1, 1};  // on screen, in pixels
};

// Border widths of a nine-slice sprite.
struct Slice_9 {
    f32 left = 0;
    f32 right = 0;
    f32 top = 0;
    f32 bottom = 0;
};

extern Asset_Storage_Array<Sprite_Atlas> sprite_atlas_storage;
extern Asset_Storage_Array<Sprite> sprite_storage;

Generic_Asset add_sprite_atlas(std::string_view name, const Sprite_Atlas& atlas);
Generic_Asset add_sprite(std::string_view name, const Sprite& sprite);
// The atlases "default" and "reticle" and the sprites "uibox" and "reticle"; the
// sprite takes the name "reticle" over from the atlas, which stays stored.
void register_builtin_sprites();
