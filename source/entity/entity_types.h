/*
 * Declares the entity records, their descriptors, the handles that link one entity to another, and
 * the tagged union that a world slot stores. TYPE_OF maps each record type to its descriptor at
 * compile time, so a default Entity_Reference<T> already names its target type, and typed and
 * untyped references convert both ways. Entity_Storage pairs a descriptor pointer with the union,
 * and Slot adds a generation counter and an occupied flag. A reference carries the type, the id
 * and the generation, and two references are equal only when all three match.
 */
#pragma once
// The eleven entity types, the handles between them and the tagged union that a
// world slot holds.
#include <cstring>

#include "core/asset_handle.h"
#include "core/array.h"
#include "core/math.h"
#include "entity/brush.h"
#include "entity/type_descriptor.h"
#include "entity/particle_types.h"
#include "entity/snowball_state.h"

struct Transform;
struct Player_1st_Person;
struct Player_Ride;
struct AI_Agent;
struct Mesh_Entity;
struct Particle_Emitter;
struct Audio_Source_2D;
struct Audio_Source_3D;
struct Brush_Entity;
struct Player_Spawn_Point;
struct Snow_Ball;

extern const Type_Descriptor TYPE_Transform, TYPE_Player_1st_Person, TYPE_Player_Ride, TYPE_AI_Agent, TYPE_Mesh_Entity,
    TYPE_Particle_Emitter, TYPE_Audio_Source_2D, TYPE_Audio_Source_3D, TYPE_Brush_Entity, TYPE_Player_Spawn_Point,
    TYPE_Snow_Ball;

// The primary template yields nullptr, so a reference to a type without a specialization below
// starts with no descriptor.
template <typename T> inline constexpr const Type_Descriptor* TYPE_OF = nullptr;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Transform> = &TYPE_Transform;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Player_1st_Person> = &TYPE_Player_1st_Person;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Player_Ride> = &TYPE_Player_Ride;
template <> inline constexpr const Type_Descriptor* TYPE_OF<AI_Agent> = &TYPE_AI_Agent;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Mesh_Entity> = &TYPE_Mesh_Entity;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Particle_Emitter> = &TYPE_Particle_Emitter;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Audio_Source_2D> = &TYPE_Audio_Source_2D;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Audio_Source_3D> = &TYPE_Audio_Source_3D;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Brush_Entity> = &TYPE_Brush_Entity;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Player_Spawn_Point> = &TYPE_Player_Spawn_Point;
template <> inline constexpr const Type_Descriptor* TYPE_OF<Snow_Ball> = &TYPE_Snow_Ball;

// A default reference has a null type and INVALID_HANDLE_ID for both numbers, so under operator==
// it equals only other default references.
struct Generic_Entity_Reference {
    const Type_Descriptor* type = nullptr;
    u64 id = INVALID_HANDLE_ID;
    u64 gen = INVALID_HANDLE_ID;
};

// A handle to an entity of type T; same layout as Generic_Entity_Reference.
template <typename T>
struct Entity_Reference {
    // Field order and types must stay the same as in Generic_Entity_Reference:
    // entity_descriptors.cpp describes every typed reference with the generic member offsets.
    const Type_Descriptor* type = TYPE_OF<T>;
    u64 id = INVALID_HANDLE_ID;
    u64 gen = INVALID_HANDLE_ID;

    // The conversion copies the stored type pointer as it is, rather than TYPE_OF<T>.
    operator Generic_Entity_Reference() const { return {type, id, gen}; }
};

template <typename T>
Entity_Reference<T> typed_reference(Generic_Entity_Reference g) {
    // id and gen come from g, but type is always set to TYPE_OF<T>, whatever g.type held; nothing
    // checks that the two agree.
    return {TYPE_OF<T>, g.id, g.gen};
}

// The descriptor pointer is part of the comparison, so two references with the same id and gen but
// different types are unequal.
inline bool operator==(const Generic_Entity_Reference& a, const Generic_Entity_Reference& b) {
    return a.type == b.type && a.id == b.id && a.gen == b.gen;
}

struct Transform {
    Vector3 position;
    Quaternion rotation;
};

struct Player_Interpolation_Frame {
    Vector3 position;
    Vector3 direction;
    Vector3 velocity;
};

struct Damped {
    Vector3 value;
    Vector3 velocity;
};

struct Player_1st_Person {
    Entity_Reference<Transform> transform;
    // The default facing is +Z, so a new player has a usable unit direction before any input.
    Vector3 direction{0, 0, 1};
    Vector3 movement;
    f32 pitch = 0;
    f32 yaw = 0;
    Player_Interpolation_Frame interpolation_frame;
    bool is_controlled_by_this_instance = false;
    Vector3 velocity;
    Vector3 velocity_damp;
    Vector3 external_velocity;
    f32 max_speed = 10;
    f32 fov = 75;
    bool is_near_floor = false;
    u64 last_input_update = 0;
    u64 last_state_update = 0;
    f32 last_snowball_hit = 0;
    u64 last_throw_tick = 0;
    u16 last_snowball_id = 0;
    Vector3 drawn_offset;  // added where it is drawn this frame: the own player's fading correction
    Player_Network_State_Server* server_state = nullptr;
    Player_Network_State_Client* client_state = nullptr;
};

struct Player_Ride {
    Entity_Reference<Transform> transform;
    Damped turn_force;
    Damped breaking_force;
    Damped camera_position;
    Damped camera_lookat;
    bool initialized = false;
};

struct AI_Agent {
    Entity_Reference<Transform> transform;
    Entity_Reference<Player_1st_Person> follow_target;
    Vector3 velocity;
    Vector3 direction;
    Vector3 direction_velocity;
    Array<u64> current_path;
};

struct Mesh_Entity {
    Entity_Reference<Transform> transform;
    Vector3 local_position;
    Vector3 local_rotation;
    Asset<Asset_Type::Mesh> mesh;
    Asset<Asset_Type::Material> material;
    bool transparent = false;
    Vector3 color;
};

struct Particle_Emitter {
    Entity_Reference<Transform> transform;
    s64 max_count = 500;
    Particles state;
    bool state_ready = false;
};

struct Audio_Source_2D {
    Asset<Asset_Type::Audio_Clip> clip;
    u64 channel = 0;
    f32 volume = 0;
    s64 audio_source_index = 0;
    bool initialized = false;
};

struct Audio_Source_3D {
    Entity_Reference<Transform> transform;
    Asset<Asset_Type::Audio_Clip> clip;
    u64 channel = 0;
    f32 volume = 0;
    f32 range = 0;
    s64 audio_source_index = 0;
    bool initialized = false;
};

struct Brush_Entity {
    Entity_Reference<Transform> transform;
    Brush brush;
};

struct Player_Spawn_Point {
    Entity_Reference<Transform> transform;
};

struct Snow_Ball {
    Entity_Reference<Transform> transform;
    Vector3 last_position;
    Asset<Asset_Type::Mesh> mesh;
    u16 thrown_by_player_id = 0;
    Vector3 spawn_position;
    Vector3 spawn_velocity;
    Vector3 velocity;
    u32 snowball_id = 0;
    // Defaults to true, unlike the other flags in these records, so a newly built snowball starts
    // out pending.
    bool is_pending_server_authorization = true;
    bool is_state_reconciled = false;
    Net_Message_Snowball_State authorized_state;
};

union Entity_Data {
    u8 data_start[sizeof(Brush_Entity)];
    Transform transform;
    Player_1st_Person player_1st_person;
    Player_Ride player_ride;
    AI_Agent ai_agent;
    Mesh_Entity mesh;
    Particle_Emitter particle_emitter;
    Audio_Source_2D audio_source_2d;
    Audio_Source_3D audio_source_3d;
    Brush_Entity brush;
    Player_Spawn_Point player_spawn_point;
    Snow_Ball snow_ball;

    // The constructor value-initializes data_start, zeroing sizeof(Brush_Entity) bytes from the
    // start of the union.
    Entity_Data() : data_start{} {}
};

struct Entity_Storage {
    const Type_Descriptor* type = nullptr;  // none for an empty storage
    Entity_Data data;
};

struct Slot {
    Entity_Storage data;
    u64 gen = 0;
    bool occupied = false;
};

// The check holds only while every record in Entity_Data is trivially copyable;
// entity_descriptors.cpp also checks each record on its own.
static_assert(std::is_trivially_copyable_v<Slot>);

// The entity types a level file may name, in lookup order.
extern const Type_Descriptor* const LEVEL_ENTITY_TYPES[10];
// Returns nullptr for a name not in LEVEL_ENTITY_TYPES.
const Type_Descriptor* find_level_entity_type(std::string_view name);
