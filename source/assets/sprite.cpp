/*
 * Stores sprite atlases and sprites in their own storage arrays and registers each under its name.
 * The built-in atlases are added first, so the built-in sprites can hold their handles.
 */
#include "assets/sprite.h"

Asset_Storage_Array<Sprite_Atlas> sprite_atlas_storage;
Asset_Storage_Array<Sprite> sprite_storage;

Generic_Asset add_sprite_atlas(std::string_view name, const Sprite_Atlas& atlas) {
    u64 index = store_asset(&sprite_atlas_storage, atlas, name);
    Generic_Asset handle = handle_of_slot(sprite_atlas_storage, Asset_Type::Sprite_Atlas, index);
    register_asset(name, handle);
    return handle;
}

Generic_Asset add_sprite(std::string_view name, const Sprite& sprite) {
    u64 index = store_asset(&sprite_storage, sprite, name);
    Generic_Asset handle = handle_of_slot(sprite_storage, Asset_Type::Sprite, index);
    register_asset(name, handle);
    return handle;
}

void register_builtin_sprites() {
    Sprite_Atlas default_atlas;
    // Relies on "texture:white" already being registered when this runs.
    default_atlas.texture = Asset<Asset_Type::Texture>::from(find_asset("texture:white"));
    Generic_Asset default_handle = add_sprite_atlas("default", default_atlas);

    Sprite_Atlas reticle_atlas;
    reticle_atlas.texture = Asset<Asset_Type::Texture>::from(load_texture("reticle.png"));
    Generic_Asset reticle_handle = add_sprite_atlas("reticle", reticle_atlas);

    // A 1 by 1 pixel sprite over the whole default atlas, with the default white colour and the
    // full uv range.
    Sprite uibox;
    uibox.atlas = Asset<Asset_Type::Sprite_Atlas>::from(default_handle);
    uibox.size = {1, 1};
    add_sprite("uibox", uibox);

    Sprite reticle;
    // Points at the atlas handle kept from above, not at a lookup by name, which after the next
    // line yields the sprite.
    reticle.atlas = Asset<Asset_Type::Sprite_Atlas>::from(reticle_handle);
    reticle.size = {64, 64};
    add_sprite("reticle", reticle);
}
