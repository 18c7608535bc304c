#pragma once
// The handles of the built-in assets, which game code keeps; the renderer makes
// the assets once its pipelines exist.
#include "core/asset_handle.h"

struct Default_Assets {
    Asset<Asset_Type::Texture> texture;           // "textures/default_texture.png"
    Asset<Asset_Type::Texture> blockout_texture;  // "textures/blockout_unit_gray.png"
    Asset<Asset_Type::Texture> white_texture;     // "texture:white"
    Asset<Asset_Type::Mesh> snowball;
    Asset<Asset_Type::Mesh> cone;
    Asset<Asset_Type::Mesh> blockout_sledge;
    Asset<Asset_Type::Mesh> player;             // "meshes/player.glb"
    Asset<Asset_Type::Texture> particle;        // "particle_sand.png"
};

extern Default_Assets default_assets;
