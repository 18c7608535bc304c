#pragma once
// The first-person player: one deterministic movement step per tick shared by the
// server (authority) and the client's own player (prediction and replay; a
// client's opponents are placed from the server's states instead); around it
// input selection, throws, state publication, reconciliation, spawn positions and
// the per-frame camera.
#include <vector>

#include "core/asset_handle.h"
#include "entity/world.h"
#include "game/input.h"
#include "game/network_state.h"

constexpr f32 PLAYER_GRAVITY_STEP = 0.459375f;  // m/s per tick (29.4 m/s²)
constexpr f32 PLAYER_EYE_HEIGHT = 1.6f;
// Walls are kept this far from the player's axis in every horizontal direction,
// at the height where it meets brushes and at the eye: the camera's near plane
// (0.1 m, nearer 0.2 m as the depth range keeps it) never reaches into a wall.
constexpr f32 PLAYER_WALL_RADIUS = 0.3f;
constexpr u64 PLAYER_THROW_SPACING = 15;  // a throw needs more ticks than this since the last

struct Player_Sounds {
    Generic_Asset footsteps[5];  // "audio/footsteps/snow/01.opus" .. "05.opus"
    Generic_Asset throws[2];     // "audio/throw/throw_01.opus", "throw_02.opus"
    s32 last_footstep_picks[2] = {-1, -1};  // newest first
    bool last_step_was_right = false;
    bool stepped = false;  // a step of this run happened
    f32 last_footstep_time = 0;
};

// Main thread, except that the network threads create players (and so set
// respawn_position) through the deferred creation queue.
// What the HUD shows of the own player: the last step and the input history.
struct Player_Hud {
    bool near_floor = false;
    Vector3 velocity, movement, position;
    u8 input_flags = 0;
    f32 pitch = 0, yaw = 0;
    size_t input_history_length = 0;
    bool has_input_history = false;
};

// The own player's camera of the last drawn frame, for what is drawn over the world.
struct Player_View {
    bool valid = false;
    Vector3 eye;
    Matrix4 view_projection;
    Vector2 view_size;
};

struct Player_Game_State {
    Vector3 respawn_position;
    std::vector<Vector3> spawn_positions;  // filled once, on first use
    bool fallback_spawn_logged = false;
    Player_Sounds sounds;
    Player_Hud hud;  // the controlled player's, written by its tick, drawn by the frame
    Player_View view;
};
extern Player_Game_State player_game;

// The position used when a level has no spawn point.
constexpr Vector3 FALLBACK_SPAWN_POSITION = {0, 1, 0};

// Server form: the player of a connected client.
Entity_Reference<Player_1st_Person> create_player_1st_person(Vector3 spawn_position, Player_Network_State_Server* server_state);
// Client form: the own player or an opponent; also resolves the game's sound clips.
Entity_Reference<Player_1st_Person> create_player_1st_person(Vector3 spawn_position, Player_Network_State_Client* client_state);

// The per-tick update: input, step, throw, state publication, reconciliation.
void update_player_1st_person(Player_1st_Person* player, Transform* transform, const std::vector<Input_Event>& events);
// One movement step of 1/64 s; changes only the given player and transform, and
// returns what the HUD would show of it (the replays of reconciliation drop that).
Player_Hud simulate_player_1st_person(Player_1st_Person* player, Transform* transform, const Player_Input& input);
// The own player's input for this tick from the keyboard and mouse states.
Player_Input sample_player_input(u64 tick);
// The client's correction from the newest server state: replay and adopt on a difference.
void reconcile_player_1st_person(Player_1st_Person* player, Transform* transform);

Vector3 get_spawn_position();
// Forgets the cached spawn positions (a level was loaded).
void reset_spawn_positions();

// Per rendered frame for the player this instance controls: camera, listener,
// footsteps and reticle; alpha is the fraction of a tick not yet simulated.
void update_player_camera(Player_1st_Person* player, Transform* transform, f32 alpha, Vector2 view_size, f32 now);
// Footstep clip index 0..4, never one of the last two picks; remembers the pick.
s32 pick_footstep_clip(Player_Sounds* sounds);

// Every live player, in storage order; rebuilt only when entities come or go,
// since the snowballs and the server's messages walk it every tick.
const std::vector<Entity_Reference<Player_1st_Person>>& live_players();

// The player's id on the network: its server or client record's, else 0.
u16 player_network_id(const Player_1st_Person& player);
