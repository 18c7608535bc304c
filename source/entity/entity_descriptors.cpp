/*
 * Builds the constant descriptors that let generic code walk entity records by member name,
 * descriptor and byte offset, together with the helper descriptors their members need: references,
 * growable arrays, pointers and nested structs. Member tables tag fields with notes such as
 * NOTES_OWNED and NOTES_DONT_SERIALIZE, which readers such as read_struct in json_records.cpp
 * check before touching a field. The exported struct descriptors are gathered into a name lookup
 * table for level files. Compile-time checks hold every entity record to the size and copyability
 * that the slot union needs.
 */
#include "entity/descriptor_macros.h"
#include "entity/entity_types.h"


namespace {

// One member table serves every typed reference: Entity_Reference<T> has the same three fields in
// the same order as Generic_Entity_Reference, so offsets taken from the generic struct hold for
// every T.
constexpr Type_Member generic_reference_members[] = {
    QM_MEMBER(Generic_Entity_Reference, type, TYPE_type_tag), QM_MEMBER(Generic_Entity_Reference, id, TYPE_u64),
    QM_MEMBER(Generic_Entity_Reference, gen, TYPE_u64)};

// Every reference descriptor carries the same name "Entity_Reference", the same size and the same
// members. They differ only in .target, which names the entity type the handle points at, and in
// the initializer, which builds an Entity_Reference<TARGET> so that its type field starts as
// TYPE_OF<TARGET>. The Entity_Reference special mark makes read_value refuse to fill such a field
// from a JSON object.
#define REFERENCE_DESCRIPTOR(NAME, TARGET)                                                                             \
    constinit const Type_Descriptor NAME{.name = "Entity_Reference", .kind = Type_Kind::Struct,                         \
                                         .size = sizeof(Generic_Entity_Reference), .members = generic_reference_members, \
                                         .target = &TYPE_##TARGET, .generic = &TYPE_Generic_Entity_Reference,           \
                                         .special = Type_Special::Entity_Reference,                                     \
                                         .initializer = construct_record<Entity_Reference<TARGET>>}
// Only these two are used below: the transform fields, and AI_Agent's follow_target.
REFERENCE_DESCRIPTOR(TYPE_Reference_Transform, Transform);
REFERENCE_DESCRIPTOR(TYPE_Reference_Player_1st_Person, Player_1st_Person);

// Growable-array descriptors have no members; readers reach the element type through .target, as
// read_array does for the element's size and initializer.
constinit const Type_Descriptor TYPE_Array_Plane{.name = "[..] Plane", .kind = Type_Kind::Array, .size = sizeof(Array<Plane>), .target = &TYPE_Plane};
constinit const Type_Descriptor TYPE_Array_Color{.name = "[..] Color", .kind = Type_Kind::Array, .size = sizeof(Array<Color>), .target = &TYPE_Color};
constinit const Type_Descriptor TYPE_Array_u64{.name = "[..] u64", .kind = Type_Kind::Array, .size = sizeof(Array<u64>), .target = &TYPE_u64};

constexpr Type_Member particle_members[] = {
    QM_MEMBER(Particle, position, TYPE_Vector3), QM_MEMBER(Particle, alive_for, TYPE_f32), QM_MEMBER(Particle, velocity, TYPE_Vector3),
    QM_MEMBER(Particle, lifetime, TYPE_f32),     QM_MEMBER(Particle, angle, TYPE_f32),     QM_MEMBER(Particle, scale, TYPE_f32),
    QM_MEMBER(Particle, pad1, TYPE_f32),         QM_MEMBER(Particle, pad2, TYPE_f32)};
constinit const Type_Descriptor TYPE_Particle = QM_STRUCT_DESCRIPTOR(Particle, particle_members);
// array_is_view marks a view; read_value rejects a JSON array for such a field, and
// Particles.particles is also skipped because Particle_Emitter's state member is noted
// NOTES_DONT_SERIALIZE.
constinit const Type_Descriptor TYPE_View_Particle{.name = "[] Particle", .kind = Type_Kind::Array, .size = sizeof(Array_View<Particle>), .target = &TYPE_Particle, .array_is_view = true};
constexpr Type_Member particles_members[] = {
    QM_MEMBER(Particles, particles, TYPE_View_Particle), QM_MEMBER(Particles, min_lifetime, TYPE_f32), QM_MEMBER(Particles, max_lifetime, TYPE_f32)};
constinit const Type_Descriptor TYPE_Particles = QM_STRUCT_DESCRIPTOR(Particles, particles_members);

constexpr Type_Member interpolation_members[] = {
    QM_MEMBER(Player_Interpolation_Frame, position, TYPE_Vector3), QM_MEMBER(Player_Interpolation_Frame, direction, TYPE_Vector3),
    QM_MEMBER(Player_Interpolation_Frame, velocity, TYPE_Vector3)};
constinit const Type_Descriptor TYPE_Player_Interpolation_Frame = QM_STRUCT_DESCRIPTOR(Player_Interpolation_Frame, interpolation_members);

constexpr Type_Member damped_members[] = {QM_MEMBER(Damped, value, TYPE_Vector3), QM_MEMBER(Damped, velocity, TYPE_Vector3)};
constinit const Type_Descriptor TYPE_Damped = QM_STRUCT_DESCRIPTOR(Damped, damped_members);

constexpr Type_Member snowball_state_members[] = {
    QM_MEMBER(Net_Message_Snowball_State, tick, TYPE_u64),
    QM_MEMBER(Net_Message_Snowball_State, snowball_id, TYPE_u32),
    QM_MEMBER(Net_Message_Snowball_State, position, TYPE_Vector3),
    QM_MEMBER(Net_Message_Snowball_State, velocity, TYPE_Vector3),
    QM_MEMBER(Net_Message_Snowball_State, spawn_position, TYPE_Vector3),
    QM_MEMBER(Net_Message_Snowball_State, spawn_velocity, TYPE_Vector3)};
constinit const Type_Descriptor TYPE_Net_Message_Snowball_State = QM_STRUCT_DESCRIPTOR(Net_Message_Snowball_State, snowball_state_members);

// Brush_Cache has only a name and a size, with no members and no initializer, so a generic walk of
// it visits no fields.
constinit const Type_Descriptor TYPE_Brush_Cache{.name = "Brush_Cache", .kind = Type_Kind::Struct, .size = sizeof(Brush_Cache)};
constexpr Type_Member brush_members[] = {
    QM_MEMBER(Brush, planes, TYPE_Array_Plane), QM_MEMBER(Brush, colors, TYPE_Array_Color), QM_MEMBER(Brush, cache, TYPE_Brush_Cache),
    QM_MEMBER(Brush, mode, TYPE_enum64),        QM_MEMBER(Brush, aabb, TYPE_AABB),          QM_MEMBER(Brush, is_dirty, TYPE_bool)};
// The Brush special mark keeps read_value from filling a brush out of a JSON object: any struct
// whose special is not None falls through to the mismatch log and keeps its value.
constinit const Type_Descriptor TYPE_Brush{
    .name = "Brush", .kind = Type_Kind::Struct, .size = sizeof(Brush), .members = brush_members, .special = Type_Special::Brush,
    .initializer = construct_record<Brush>};

// Pointer descriptors carry only a name and the pointer size; read_value can only store nullptr
// into such a field, from a JSON null. Both player pointer members are noted NOTES_DONT_SERIALIZE,
// so read_struct skips them anyway.
constinit const Type_Descriptor TYPE_pointer_Server_State{.name = "*Player_Network_State_Server", .kind = Type_Kind::Pointer, .size = sizeof(void*)};
constinit const Type_Descriptor TYPE_pointer_Client_State{.name = "*Player_Network_State_Client", .kind = Type_Kind::Pointer, .size = sizeof(void*)};

constexpr Type_Member transform_members[] = {QM_MEMBER(Transform, position, TYPE_Vector3), QM_MEMBER(Transform, rotation, TYPE_Quaternion)};

// Members noted NOTES_DONT_SERIALIZE hold runtime state, and read_struct skips them even when
// their key is present, so level JSON sets at most transform, direction, movement, pitch and yaw.
constexpr Type_Member player_members[] = {
    QM_MEMBER_NOTED(Player_1st_Person, transform, TYPE_Reference_Transform, NOTES_OWNED),
    QM_MEMBER(Player_1st_Person, direction, TYPE_Vector3),
    QM_MEMBER(Player_1st_Person, movement, TYPE_Vector3),
    QM_MEMBER(Player_1st_Person, pitch, TYPE_f32),
    QM_MEMBER(Player_1st_Person, yaw, TYPE_f32),
    QM_MEMBER_NOTED(Player_1st_Person, interpolation_frame, TYPE_Player_Interpolation_Frame, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, is_controlled_by_this_instance, TYPE_bool, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, velocity, TYPE_Vector3, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, velocity_damp, TYPE_Vector3, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, external_velocity, TYPE_Vector3, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, max_speed, TYPE_f32, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, fov, TYPE_f32, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, is_near_floor, TYPE_bool, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, last_input_update, TYPE_u64, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, last_state_update, TYPE_u64, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, last_snowball_hit, TYPE_f32, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, last_throw_tick, TYPE_u64, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, last_snowball_id, TYPE_u16, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, drawn_offset, TYPE_Vector3, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, server_state, TYPE_pointer_Server_State, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_1st_Person, client_state, TYPE_pointer_Client_State, NOTES_DONT_SERIALIZE),
};

// Player_Ride has a descriptor but is missing from LEVEL_ENTITY_TYPES, so find_level_entity_type
// never returns it; apart from transform, all its members are noted NOTES_DONT_SERIALIZE.
constexpr Type_Member ride_members[] = {
    QM_MEMBER_NOTED(Player_Ride, transform, TYPE_Reference_Transform, NOTES_OWNED),
    QM_MEMBER_NOTED(Player_Ride, turn_force, TYPE_Damped, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_Ride, breaking_force, TYPE_Damped, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_Ride, camera_position, TYPE_Damped, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_Ride, camera_lookat, TYPE_Damped, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Player_Ride, initialized, TYPE_bool, NOTES_DONT_SERIALIZE),
};

// follow_target uses the Player_1st_Person reference descriptor, so its .target tells generic code
// which entity type the handle must point at; current_path is runtime state.
constexpr Type_Member agent_members[] = {
    QM_MEMBER_NOTED(AI_Agent, transform, TYPE_Reference_Transform, NOTES_OWNED),
    QM_MEMBER(AI_Agent, follow_target, TYPE_Reference_Player_1st_Person),
    QM_MEMBER(AI_Agent, velocity, TYPE_Vector3),
    QM_MEMBER(AI_Agent, direction, TYPE_Vector3),
    QM_MEMBER_NOTED(AI_Agent, direction_velocity, TYPE_Vector3, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(AI_Agent, current_path, TYPE_Array_u64, NOTES_DONT_SERIALIZE),
};

// Unlike the player, ride and agent tables, transform here carries no NOTES_OWNED note; the same
// holds for the emitter, audio, brush, spawn point and snowball tables.
constexpr Type_Member mesh_members[] = {
    QM_MEMBER(Mesh_Entity, transform, TYPE_Reference_Transform),
    QM_MEMBER(Mesh_Entity, local_position, TYPE_Vector3),
    QM_MEMBER(Mesh_Entity, local_rotation, TYPE_Vector3),
    QM_MEMBER(Mesh_Entity, mesh, TYPE_Asset_Mesh),
    QM_MEMBER(Mesh_Entity, material, TYPE_Asset_Material),
    QM_MEMBER(Mesh_Entity, transparent, TYPE_bool),
    QM_MEMBER(Mesh_Entity, color, TYPE_Vector3),
};

// max_count defaults to 500 in Particle_Emitter; the particle state and its ready flag are
// runtime-only.
constexpr Type_Member emitter_members[] = {
    QM_MEMBER(Particle_Emitter, transform, TYPE_Reference_Transform),
    QM_MEMBER(Particle_Emitter, max_count, TYPE_s64),
    QM_MEMBER_NOTED(Particle_Emitter, state, TYPE_Particles, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Particle_Emitter, state_ready, TYPE_bool, NOTES_DONT_SERIALIZE),
};

// The 2D source has no transform member, unlike Audio_Source_3D; its mixer index and initialized
// flag are not serialized.
constexpr Type_Member audio_2d_members[] = {
    QM_MEMBER(Audio_Source_2D, clip, TYPE_Asset_Audio_Clip),
    QM_MEMBER(Audio_Source_2D, channel, TYPE_u64),
    QM_MEMBER(Audio_Source_2D, volume, TYPE_f32),
    QM_MEMBER_NOTED(Audio_Source_2D, audio_source_index, TYPE_s64, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Audio_Source_2D, initialized, TYPE_bool, NOTES_DONT_SERIALIZE),
};

constexpr Type_Member audio_3d_members[] = {
    QM_MEMBER(Audio_Source_3D, transform, TYPE_Reference_Transform),
    QM_MEMBER(Audio_Source_3D, clip, TYPE_Asset_Audio_Clip),
    QM_MEMBER(Audio_Source_3D, channel, TYPE_u64),
    QM_MEMBER(Audio_Source_3D, volume, TYPE_f32),
    QM_MEMBER(Audio_Source_3D, range, TYPE_f32),
    QM_MEMBER_NOTED(Audio_Source_3D, audio_source_index, TYPE_s64, NOTES_DONT_SERIALIZE),
    QM_MEMBER_NOTED(Audio_Source_3D, initialized, TYPE_bool, NOTES_DONT_SERIALIZE),
};

// brush goes through TYPE_Brush, whose planes and colors use the growable-array descriptors above.
constexpr Type_Member brush_entity_members[] = {
    QM_MEMBER(Brush_Entity, transform, TYPE_Reference_Transform),
    QM_MEMBER(Brush_Entity, brush, TYPE_Brush),
};

constexpr Type_Member spawn_point_members[] = {QM_MEMBER(Player_Spawn_Point, transform, TYPE_Reference_Transform)};

// No member of this table has a note, so read_struct visits every one of them, down into the
// nested authorized_state record.
constexpr Type_Member snow_ball_members[] = {
    QM_MEMBER(Snow_Ball, transform, TYPE_Reference_Transform),
    QM_MEMBER(Snow_Ball, last_position, TYPE_Vector3),
    QM_MEMBER(Snow_Ball, mesh, TYPE_Asset_Mesh),
    QM_MEMBER(Snow_Ball, thrown_by_player_id, TYPE_u16),
    QM_MEMBER(Snow_Ball, spawn_position, TYPE_Vector3),
    QM_MEMBER(Snow_Ball, spawn_velocity, TYPE_Vector3),
    QM_MEMBER(Snow_Ball, velocity, TYPE_Vector3),
    QM_MEMBER(Snow_Ball, snowball_id, TYPE_u32),
    QM_MEMBER(Snow_Ball, is_pending_server_authorization, TYPE_bool),
    QM_MEMBER(Snow_Ball, is_state_reconciled, TYPE_bool),
    QM_MEMBER(Snow_Ball, authorized_state, TYPE_Net_Message_Snowball_State),
};

}  // namespace

// These descriptors are defined outside the anonymous namespace so that the extern declarations in
// entity_types.h link to them; the member tables they point at stay internal to this file.
constinit const Type_Descriptor TYPE_Transform = QM_STRUCT_DESCRIPTOR(Transform, transform_members);
constinit const Type_Descriptor TYPE_Player_1st_Person = QM_STRUCT_DESCRIPTOR(Player_1st_Person, player_members);
constinit const Type_Descriptor TYPE_Player_Ride = QM_STRUCT_DESCRIPTOR(Player_Ride, ride_members);
constinit const Type_Descriptor TYPE_AI_Agent = QM_STRUCT_DESCRIPTOR(AI_Agent, agent_members);
constinit const Type_Descriptor TYPE_Mesh_Entity = QM_STRUCT_DESCRIPTOR(Mesh_Entity, mesh_members);
constinit const Type_Descriptor TYPE_Particle_Emitter = QM_STRUCT_DESCRIPTOR(Particle_Emitter, emitter_members);
constinit const Type_Descriptor TYPE_Audio_Source_2D = QM_STRUCT_DESCRIPTOR(Audio_Source_2D, audio_2d_members);
constinit const Type_Descriptor TYPE_Audio_Source_3D = QM_STRUCT_DESCRIPTOR(Audio_Source_3D, audio_3d_members);
constinit const Type_Descriptor TYPE_Brush_Entity = QM_STRUCT_DESCRIPTOR(Brush_Entity, brush_entity_members);
constinit const Type_Descriptor TYPE_Player_Spawn_Point = QM_STRUCT_DESCRIPTOR(Player_Spawn_Point, spawn_point_members);
constinit const Type_Descriptor TYPE_Snow_Ball = QM_STRUCT_DESCRIPTOR(Snow_Ball, snow_ball_members);

// Entries are checked in this order; each name comes from QM_STRUCT_DESCRIPTOR, which spells the
// record's type name, for example "Brush_Entity".
constinit const Type_Descriptor* const LEVEL_ENTITY_TYPES[10] = {
    &TYPE_Transform,  &TYPE_Player_1st_Person, &TYPE_Player_Spawn_Point, &TYPE_AI_Agent,      &TYPE_Mesh_Entity,
    &TYPE_Particle_Emitter, &TYPE_Audio_Source_2D, &TYPE_Audio_Source_3D, &TYPE_Brush_Entity, &TYPE_Snow_Ball,
};

// Linear scan returning the first descriptor whose name matches exactly, with case taken into
// account; an unknown name returns nullptr.
const Type_Descriptor* find_level_entity_type(std::string_view name) {
    for (const Type_Descriptor* type : LEVEL_ENTITY_TYPES)
        if (type->name == name) return type;
    return nullptr;
}

// Each entity record must fit inside Entity_Data and be trivially copyable, as the static_assert
// on Slot in entity_types.h also requires; a record that breaks either rule fails the build here,
// naming its type.
#define FITS(T) static_assert(sizeof(T) <= sizeof(Entity_Data) && std::is_trivially_copyable_v<T>)
FITS(Transform); FITS(Player_1st_Person); FITS(Player_Ride); FITS(AI_Agent); FITS(Mesh_Entity); FITS(Particle_Emitter);
FITS(Audio_Source_2D); FITS(Audio_Source_3D); FITS(Brush_Entity); FITS(Player_Spawn_Point); FITS(Snow_Ball);
// Caps the whole slot, meaning the descriptor pointer, the union, the generation and the flag,
// below 512 bytes, so growing any entity past that fails the build.
static_assert(sizeof(Slot) < 512);
