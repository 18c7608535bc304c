/*
 * Fills default_assets with the built-in textures, sprites and meshes, in a fixed order, once the
 * renderer exists. A failed load of the default or blockout texture is logged, but startup
 * continues either way. Meshes and the particle texture are stored without any check.
 */
#include "render/asset_startup.h"

#include "assets/default_assets.h"
#include "assets/sprite.h"
#include "core/log.h"
#include "render/mesh.h"
#include "render/texture.h"
#include "render/vulkan_context.h"

void startup_assets() {
    default_assets.texture = Asset<Asset_Type::Texture>::from(load_texture("default_texture.png"));
    // On success, the texture is also copied into default_texture; if the load failed,
    // default_texture is left unchanged.
    if (const Texture* loaded = get_asset(&texture_storage, default_assets.texture)) default_texture = *loaded;
    else log_error(" ***Warning*** Default texture could not be loaded. Expect issues.\n");

    default_assets.blockout_texture = Asset<Asset_Type::Texture>::from(load_texture("blockout_unit_gray.png"));
    // A handle whose type is None means that the load failed.
    if (default_assets.blockout_texture.type == Asset_Type::None) log_error(" ***Warning*** Default blockout texture could not be loaded.\n");

    // The white texture is built on the device rather than read from a file, so it does not depend
    // on the package.
    default_assets.white_texture = Asset<Asset_Type::Texture>::from(create_white_texture(&vulkan_context));

    register_builtin_sprites();

    default_assets.snowball = Asset<Asset_Type::Mesh>::from(load_mesh("meshes/snowball.glb"));
    default_assets.cone = Asset<Asset_Type::Mesh>::from(load_mesh("meshes/cone.glb"));
    default_assets.blockout_sledge = Asset<Asset_Type::Mesh>::from(load_mesh("meshes/blockout_sledge.glb"));
    default_assets.player = Asset<Asset_Type::Mesh>::from(load_mesh("meshes/player.glb"));
    default_assets.particle = Asset<Asset_Type::Texture>::from(load_texture("particle_sand.png"));
}
