/*
 * Defines the constant descriptors for scalars, math types, entity references and asset handles,
 * plus the helpers that read them. Scalar and asset-handle descriptors are stamped out by macros,
 * and each struct descriptor points at a member table of name, descriptor and byte offset. The
 * helpers do linear scans over a descriptor's direct members. initialize_record falls back to
 * zero-filling `size` bytes when a descriptor has no initializer.
 */
#include <cstring>

#include "core/math.h"
#include "entity/descriptor_macros.h"
#include "entity/entity_types.h"

// The name is the stringized C++ type, so TYPE_u32.name is "u32" and its size is sizeof(u32);
// floats are marked signed.
#define SCALAR(NAME, KIND, TYPE, SIGNED) \
    constinit const Type_Descriptor NAME{.name = #TYPE, .kind = Type_Kind::KIND, .size = sizeof(TYPE), .is_signed = SIGNED}

SCALAR(TYPE_u8, Integer, u8, false);
SCALAR(TYPE_u16, Integer, u16, false);
SCALAR(TYPE_u32, Integer, u32, false);
SCALAR(TYPE_u64, Integer, u64, false);
SCALAR(TYPE_s8, Integer, s8, true);
SCALAR(TYPE_s16, Integer, s16, true);
SCALAR(TYPE_s32, Integer, s32, true);
SCALAR(TYPE_s64, Integer, s64, true);
SCALAR(TYPE_f32, Float, f32, true);
SCALAR(TYPE_f64, Float, f64, true);
SCALAR(TYPE_bool, Bool, bool, false);
constinit const Type_Descriptor TYPE_string{.name = "string", .kind = Type_Kind::String, .size = sizeof(std::string)};
// Both enum descriptors are named "enum" and differ only in size, 8 or 1 bytes; Generic_Asset's
// `type` member uses the 1-byte form.
constinit const Type_Descriptor TYPE_enum64{.name = "enum", .kind = Type_Kind::Enum, .size = 8};
constinit const Type_Descriptor TYPE_enum8{.name = "enum", .kind = Type_Kind::Enum, .size = 1};
constinit const Type_Descriptor TYPE_opaque_pointer{.name = "pointer", .kind = Type_Kind::Pointer, .size = sizeof(void*)};
// Pointer-sized, the size of the `type` member of Generic_Entity_Reference that for_each_reference
// reads.
constinit const Type_Descriptor TYPE_type_tag{.name = "Type", .kind = Type_Kind::Type_Tag, .size = sizeof(void*)};

namespace {
// Each table lists members in declaration order with their descriptors, so walkers such as
// copy_owned_data and is_plain_struct recurse through TYPE_Vector3 down to TYPE_f32.
constexpr Type_Member vector2_members[] = {QM_MEMBER(Vector2, x, TYPE_f32), QM_MEMBER(Vector2, y, TYPE_f32)};
constexpr Type_Member vector3_members[] = {QM_MEMBER(Vector3, x, TYPE_f32), QM_MEMBER(Vector3, y, TYPE_f32), QM_MEMBER(Vector3, z, TYPE_f32)};
constexpr Type_Member vector4_members[] = {QM_MEMBER(Vector4, x, TYPE_f32), QM_MEMBER(Vector4, y, TYPE_f32), QM_MEMBER(Vector4, z, TYPE_f32), QM_MEMBER(Vector4, w, TYPE_f32)};
constexpr Type_Member quaternion_members[] = {QM_MEMBER(Quaternion, x, TYPE_f32), QM_MEMBER(Quaternion, y, TYPE_f32), QM_MEMBER(Quaternion, z, TYPE_f32), QM_MEMBER(Quaternion, w, TYPE_f32)};
constexpr Type_Member color_members[] = {QM_MEMBER(Color, r, TYPE_f32), QM_MEMBER(Color, g, TYPE_f32), QM_MEMBER(Color, b, TYPE_f32), QM_MEMBER(Color, a, TYPE_f32)};
constexpr Type_Member aabb_members[] = {QM_MEMBER(AABB, min, TYPE_Vector3), QM_MEMBER(AABB, max, TYPE_Vector3)};
constexpr Type_Member plane_members[] = {QM_MEMBER(Plane, position, TYPE_Vector3), QM_MEMBER(Plane, normal, TYPE_Vector3)};
constexpr Type_Member generic_reference_members[] = {
    QM_MEMBER(Generic_Entity_Reference, type, TYPE_type_tag), QM_MEMBER(Generic_Entity_Reference, id, TYPE_u64), QM_MEMBER(Generic_Entity_Reference, gen, TYPE_u64)};
constexpr Type_Member generic_asset_members[] = {
    QM_MEMBER(Generic_Asset, type, TYPE_enum8), QM_MEMBER(Generic_Asset, id, TYPE_u64), QM_MEMBER(Generic_Asset, gen, TYPE_u64)};
}  // namespace

constinit const Type_Descriptor TYPE_Vector2 = QM_STRUCT_DESCRIPTOR(Vector2, vector2_members);
constinit const Type_Descriptor TYPE_Vector3 = QM_STRUCT_DESCRIPTOR(Vector3, vector3_members);
constinit const Type_Descriptor TYPE_Vector4 = QM_STRUCT_DESCRIPTOR(Vector4, vector4_members);
constinit const Type_Descriptor TYPE_Quaternion = QM_STRUCT_DESCRIPTOR(Quaternion, quaternion_members);
constinit const Type_Descriptor TYPE_Color = QM_STRUCT_DESCRIPTOR(Color, color_members);
constinit const Type_Descriptor TYPE_AABB = QM_STRUCT_DESCRIPTOR(AABB, aabb_members);
constinit const Type_Descriptor TYPE_Plane = QM_STRUCT_DESCRIPTOR(Plane, plane_members);
// Marked as the generic reference so is_entity_reference_type accepts it and is_plain_struct
// rejects it; its initializer value-constructs the record.
constinit const Type_Descriptor TYPE_Generic_Entity_Reference{
    .name = "Generic_Entity_Reference", .kind = Type_Kind::Struct, .size = sizeof(Generic_Entity_Reference),
    .members = generic_reference_members, .special = Type_Special::Generic_Entity_Reference,
    .initializer = construct_record<Generic_Entity_Reference>};
constinit const Type_Descriptor TYPE_Generic_Asset{
    .name = "Generic_Asset", .kind = Type_Kind::Struct, .size = sizeof(Generic_Asset), .members = generic_asset_members,
    .special = Type_Special::Asset, .initializer = construct_record<Generic_Asset>};

// Every typed asset handle shares Generic_Asset's size and member table, is named "Asset", and
// points `generic` at TYPE_Generic_Asset, so only asset_type tells, for example, a mesh handle
// from a texture handle.
#define ASSET_DESCRIPTOR(NAME, KIND)                                                                              \
    constinit const Type_Descriptor NAME{.name = "Asset", .kind = Type_Kind::Struct, .size = sizeof(Generic_Asset), \
                                         .members = generic_asset_members, .generic = &TYPE_Generic_Asset,         \
                                         .special = Type_Special::Asset, .asset_type = Asset_Type::KIND,           \
                                         .initializer = construct_record<Asset<Asset_Type::KIND>>}
ASSET_DESCRIPTOR(TYPE_Asset_Mesh, Mesh);
ASSET_DESCRIPTOR(TYPE_Asset_Texture, Texture);
ASSET_DESCRIPTOR(TYPE_Asset_Material, Material);
ASSET_DESCRIPTOR(TYPE_Asset_Audio_Clip, Audio_Clip);

// Exact string comparison over the member's notes; a member with no notes never matches.
bool member_has_note(const Type_Member& member, std::string_view note) {
    for (std::string_view n : member.notes)
        if (n == note) return true;
    return false;
}

// Searches only the direct members, not nested structs, and returns the first exact name match;
// `type` must not be null.
const Type_Member* find_member(const Type_Descriptor* type, std::string_view name) {
    for (const Type_Member& member : type->members)
        if (member.name == name) return &member;
    return nullptr;
}

// Special structs (references, assets, brushes) are never plain. Arrays are unwrapped one level
// only, so an array of arrays falls to the default case and fails. Example: AABB has two Vector3
// members whose members are all f32, so it is plain; a struct holding a pointer or a
// Generic_Entity_Reference is not.
bool is_plain_struct(const Type_Descriptor* type) {
    if (type->kind != Type_Kind::Struct || type->special != Type_Special::None) return false;
    for (const Type_Member& member : type->members) {
        const Type_Descriptor* t = member.type;
        if (t->kind == Type_Kind::Array) t = t->target;
        switch (t->kind) {
            case Type_Kind::Integer: case Type_Kind::Float: case Type_Kind::Bool: case Type_Kind::String: case Type_Kind::Enum: break;
            case Type_Kind::Struct: if (!is_plain_struct(t)) return false; break;
            default: return false;
        }
    }
    return true;
}

// Typed and generic reference types both count.
bool is_entity_reference_type(const Type_Descriptor* type) {
    return type->special == Type_Special::Entity_Reference || type->special == Type_Special::Generic_Entity_Reference;
}

// A descriptor without an initializer gets its `size` bytes zeroed, so scalars start at 0 and
// false.
void initialize_record(const Type_Descriptor* type, void* record) {
    if (type->initializer) type->initializer(record);
    else std::memset(record, 0, type->size);
}
