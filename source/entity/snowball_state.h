#pragma once
// The authoritative state of one snowball as the network carries it (64 bytes).
#include "core/math.h"

struct Net_Message_Snowball_State {
    u64 tick = 0;
    u32 snowball_id = 0;
    Vector3 position;
    Vector3 velocity;
    Vector3 spawn_position;
    Vector3 spawn_velocity;
};
static_assert(sizeof(Net_Message_Snowball_State) == 64);

struct Player_Network_State_Server;
struct Player_Network_State_Client;
