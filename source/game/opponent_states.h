#pragma once
// The states a client received for one opponent, kept in tick order, and the
// pose drawn from them at a server tick: between the two around it, a short way
// past the newest on its velocity, then held.
#include <vector>

#include "game/net_messages.h"

// Half a second of states at one a tick; a standing opponent's come every 21st tick.
constexpr size_t OPPONENT_STATE_CAPACITY = 32;
// Past the newest state the opponent moves on this long, then stands.
constexpr f64 EXTRAPOLATION_LIMIT_TICKS = 8;  // 125 ms
// Two states further apart than this speed (plus a margin) allows are a respawn
// or a teleport: drawn as a jump, not as a flight across the level.
constexpr f32 TELEPORT_SPEED = 80;  // m/s, beyond the fastest fall the level allows
constexpr f32 TELEPORT_MARGIN = 1;   // m

struct Opponent_State_Buffer {
    std::vector<Net_Message_Player_State> states;  // ticks strictly increasing
};

enum class Opponent_Pose_Kind : u8 { Interpolated, Extrapolated, Held };

struct Opponent_Pose {
    Vector3 position;
    Vector3 velocity, external_velocity;  // its own and the knock-back's, as the states carry them
    f32 yaw = 0, pitch = 0;
    Opponent_Pose_Kind kind = Opponent_Pose_Kind::Held;
};

// Files a state by its tick; false (nothing changed) for a tick already held, or
// one older than every state of a full buffer.
bool file_opponent_state(Opponent_State_Buffer* buffer, const Net_Message_Player_State& state);
// Drops the states no pose at `tick` or later needs: all but the newest at or before it.
void drop_opponent_states_before(Opponent_State_Buffer* buffer, f64 tick);
// The pose at a server tick (with its fraction); false for an empty buffer.
bool opponent_pose_at(const Opponent_State_Buffer& buffer, f64 tick, Opponent_Pose* pose);
// The difference b - a of two yaws in degrees, the short way round: in [-180, 180).
f32 yaw_difference(f32 a, f32 b);
