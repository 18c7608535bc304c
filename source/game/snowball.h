#pragma once
// Snowballs: thrown projectiles stepped once per tick, knocking back the players
// they touch and bursting on brushes; and the id map through which the thrower's
// instance and a client's network thread find them.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "entity/world.h"

constexpr f32 SNOWBALL_GRAVITY_STEP = 0.153125f;  // m/s per tick (9.8 m/s²)
constexpr f32 SNOWBALL_RADIUS = 0.096f;           // its 0.08 m mesh is drawn at scale 1.2

// Snowball ids map to their snowballs (filled by the throw on the main thread and by
// a client's network thread); an entry leaves with its snowball.
void register_snowball_id(u32 snowball_id, Entity_Reference<Snow_Ball> snowball);
// False when the id is not mapped.
bool find_snowball_id(u32 snowball_id, Entity_Reference<Snow_Ball>* snowball);
void forget_snowball_ids();
size_t snowball_id_count();

Entity_Reference<Snow_Ball> create_snow_ball(u16 thrower_id, u16 counter, Vector3 position, Vector3 velocity);
// One step. `destroy_list` is every entity referring to the snowball's transform;
// they and the transform go when it bursts. A resimulation destroys nothing,
// plays nothing, pushes no one and sends nothing.
void update_snow_ball(Snow_Ball* snowball, Transform* transform, const std::vector<Generic_Entity_Reference>& destroy_list,
                      bool resimulation);
// Where a snowball burst (its centre, a radius short of the surface or player it
// met) and the way it was going.
struct Snowball_Burst {
    u32 snowball_id = 0;
    u64 tick = 0;
    Vector3 position, direction;
    bool at_player = false;
};
// The bursts since the last call, oldest first; the newest 1024 are kept.
std::vector<Snowball_Burst> take_snowball_bursts();

// Server: a snowball struck a connected client's player (never its thrower's).
struct Player_Hit {
    u64 tick = 0;
    u16 thrower_id = 0;
    u16 hit_id = 0;
};
// The hits since the last call, oldest first; the newest 1024 are kept.
std::vector<Player_Hit> take_player_hits();

// Client: replays the snowball from its newest authoritative state and adopts the
// result when it differs.
void reconcile_snow_ball(Snow_Ball* snowball, Transform* transform);
