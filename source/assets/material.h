#pragma once
// Materials: a base-colour texture, a normal texture and a normal strength.
#include "core/asset_handle.h"
#include "entity/type_descriptor.h"

enum class Material_Type : u64 { LIT = 0 };

struct Material {
    Material_Type type = Material_Type::LIT;
    f32 normal_strength = 0;
    Asset<Asset_Type::Texture> texture_base_color;
    Asset<Asset_Type::Texture> texture_normal;
};

extern const Type_Descriptor TYPE_Material;

#include "assets/asset_registry.h"
extern Asset_Storage_Array<Material> material_storage;
