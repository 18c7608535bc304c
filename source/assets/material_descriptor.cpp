/*
 * Describes Material's members for the field-list text reader and writer, pairing each member with
 * the type descriptor that converts its value.
 */
#include "assets/material.h"
#include "entity/descriptor_macros.h"

namespace {
constexpr Type_Member material_members[] = {
    QM_MEMBER(Material, type, TYPE_enum64),
    QM_MEMBER(Material, normal_strength, TYPE_f32),
    QM_MEMBER(Material, texture_base_color, TYPE_Asset_Texture),
    QM_MEMBER(Material, texture_normal, TYPE_Asset_Texture),
};
}  // namespace

constinit const Type_Descriptor TYPE_Material = QM_STRUCT_DESCRIPTOR(Material, material_members);
