#pragma once
// Type descriptors: what the text form, duplication, reference search and the
// editor know about each record type. All descriptors are constant data.
#include <span>
#include <string_view>

#include "core/asset_handle.h"
#include "core/types.h"

enum class Type_Kind : u8 { Integer, Float, Bool, String, Pointer, Struct, Array, Enum, Type_Tag };

// Struct types the text form and the storage treat by name.
enum class Type_Special : u8 { None, Entity_Reference, Generic_Entity_Reference, Asset, Brush };

struct Type_Descriptor;

struct Type_Member {
    std::string_view name;
    const Type_Descriptor* type = nullptr;
    u64 offset = 0;
    std::span<const std::string_view> notes;
};

struct Type_Descriptor {
    std::string_view name;
    Type_Kind kind = Type_Kind::Struct;
    u64 size = 0;
    bool is_signed = false;                      // integers
    std::span<const Type_Member> members;        // structs, in declaration order
    const Type_Descriptor* target = nullptr;     // pointer target, array element, entity-reference target
    const Type_Descriptor* generic = nullptr;    // the generic handle type a typed handle was made from
    Type_Special special = Type_Special::None;
    Asset_Type asset_type = Asset_Type::None;    // the kind of an asset handle type
    bool array_is_view = false;                  // a view (count, data) rather than a growable array
    void (*initializer)(void* record) = nullptr; // fills a record with the type's declared defaults
};

inline constexpr std::string_view NOTE_DONT_SERIALIZE = "dont_serialize";
inline constexpr std::string_view NOTE_OWNED = "owned";
inline constexpr std::string_view NOTES_DONT_SERIALIZE[] = {NOTE_DONT_SERIALIZE};
inline constexpr std::string_view NOTES_OWNED[] = {NOTE_OWNED};

bool member_has_note(const Type_Member& member, std::string_view note);
const Type_Member* find_member(const Type_Descriptor* type, std::string_view name);
// A struct whose members are all integers, floats, bools, strings, enums, plain
// structs or arrays of those; the text form writes its numbers in order.
bool is_plain_struct(const Type_Descriptor* type);
bool is_entity_reference_type(const Type_Descriptor* type);
void initialize_record(const Type_Descriptor* type, void* record);

// Descriptors of scalar and shared types.
extern const Type_Descriptor TYPE_u8, TYPE_u16, TYPE_u32, TYPE_u64;
extern const Type_Descriptor TYPE_s8, TYPE_s16, TYPE_s32, TYPE_s64;
extern const Type_Descriptor TYPE_f32, TYPE_f64, TYPE_bool, TYPE_string, TYPE_enum8, TYPE_enum64, TYPE_opaque_pointer, TYPE_type_tag;
extern const Type_Descriptor TYPE_Vector2, TYPE_Vector3, TYPE_Vector4, TYPE_Quaternion, TYPE_Color, TYPE_AABB, TYPE_Plane;
extern const Type_Descriptor TYPE_Generic_Entity_Reference, TYPE_Generic_Asset;
extern const Type_Descriptor TYPE_Asset_Mesh, TYPE_Asset_Texture, TYPE_Asset_Material, TYPE_Asset_Audio_Clip;

template <typename T>
void construct_record(void* record) {
    new (record) T{};
}
