/*
 * Keeps one map from names to handles for every asset kind. It offers lookups by name, a reverse
 * lookup from a handle to its name, and sprite and atlas lookups that log a miss.
 */
#include "assets/asset_registry.h"

#include "core/log.h"

Asset_Registry asset_registry;
bool graphics_assets_disabled = false;

const char* asset_type_name(Asset_Type type) {
    switch (type) {
        case Asset_Type::None: return "None";
        case Asset_Type::Texture: return "Texture";
        case Asset_Type::Mesh: return "Mesh";
        case Asset_Type::Material: return "Material";
        case Asset_Type::Sprite_Atlas: return "Sprite_Atlas";
        case Asset_Type::Sprite: return "Sprite";
        case Asset_Type::Pipeline: return "Pipeline";
        case Asset_Type::Descriptor_Set_Layout: return "Descriptor_Set_Layout";
        case Asset_Type::Audio_Clip: return "Audio_Clip";
        case Asset_Type::Font: return "Font";
    }
    return "?";
}

// Registering a name that is already present replaces its handle.
void register_asset(std::string_view name, Generic_Asset handle) { asset_registry.by_name[std::string(name)] = handle; }

Generic_Asset find_asset(std::string_view name) {
    auto found = asset_registry.by_name.find(std::string(name));
    // An absent name yields a default-constructed handle, which is the invalid one.
    return found == asset_registry.by_name.end() ? Generic_Asset{} : found->second;
}

std::string asset_name(Generic_Asset handle) {
    // A None handle is answered without a scan. Any other handle costs a linear scan, and if
    // several names share the handle, which one is returned depends on the map's iteration order.
    if (handle.type == Asset_Type::None) return "missing";
    for (const auto& [name, registered] : asset_registry.by_name)
        if (registered == handle) return name;
    return "missing";
}

Generic_Asset find_sprite_atlas(std::string_view name) {
    auto found = asset_registry.by_name.find(std::string(name));
    if (found != asset_registry.by_name.end()) return found->second;
    // Unlike find_asset, a miss is logged before the invalid handle is returned.
    log_error("Unknown sprite atlas name '%'.", name);
    return {};
}

Generic_Asset find_sprite(std::string_view name) {
    auto found = asset_registry.by_name.find(std::string(name));
    if (found != asset_registry.by_name.end()) return found->second;
    log_error("Unknown sprite name '%'.", name);
    return {};
}
