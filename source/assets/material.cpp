/*
 * Loads a material by name once: a name already registered returns its handle, otherwise the
 * packed text file is parsed into a Material record, stored and registered under that name.
 */
#include "assets/material.h"

#include "assets/asset_registry.h"
#include "platform/package.h"
#include "assets/entity_text.h"

Asset_Storage_Array<Material> material_storage;

Generic_Asset load_material(std::string_view name) {
    // With graphics assets disabled every call yields an empty handle, and nothing is stored or
    // registered.
    if (graphics_assets_disabled) return {};
    Generic_Asset registered = find_asset(name);
    if (registered.type != Asset_Type::None) return registered;
    bool found = false;
    std::string_view text = find_packed_file(name, &found);
    if (!found) return {};
    // Fields the file leaves out keep their defaults; texture names resolve
    // through the texture loader.
    Material material;
    read_record_text(text, &TYPE_Material, &material);
    u64 index = store_asset(&material_storage, material, name);
    Generic_Asset handle = handle_of_slot(material_storage, Asset_Type::Material, index);
    register_asset(name, handle);
    return handle;
}
