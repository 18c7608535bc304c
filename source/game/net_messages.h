#pragma once
// The game message: 128 bytes, a kind, a tick correction and a payload chosen by
// the kind. Every packet between server and clients is exactly one of these.
#include "core/math.h"
#include "entity/snowball_state.h"

enum Player_Input_Flags : u8 {
    Player_Input_None = 0,
    Player_Input_Jump = 1,
    Player_Input_Left = 2,
    Player_Input_Right = 4,
    Player_Input_Forward = 8,
    Player_Input_Back = 16,
    Player_Input_Throw = 32,
};

// The unit of control of a player for one tick; delta_view in degrees (x onto
// pitch, y onto yaw).
struct Player_Input {
    u64 tick = 0;
    u8 flags = Player_Input_None;
    Vector2 delta_view;
};
static_assert(sizeof(Player_Input) == 24);

enum class Net_Message_Type : u8 {
    Game_Connect = 0,
    Player_Connect = 1,
    Player_Tick = 2,
    Player_Input = 3,
    Player_State = 4,
    Opponent_Spawn = 5,
    Opponent_State = 6,
    Snowball_State = 7,
    Snowball_Hit = 8,
    Snowball_Hit_Player = 9,
    Snowball_Thrown = 10,
    Opponent_Leave = 11,  // a player left the server; clients that predate it ignore it
    Opponent_States = 12,  // several opponents' states of one tick, packed (net/opponent_packing.h)
    // 13 is not used.
    Player_Name = 14,          // client to server: the name it asks for; server to clients: a player's name
    Player_Name_Refused = 15,  // server to one client: why its name was not taken
    Player_Score = 16,         // server to clients: a player's hits and round trip
};

// What server and client must agree on to read each other: a change of a layout or
// of the meaning of a kind raises it. The server's rides in Game_Connect, the
// client's in its connection request; a difference ends the connection.
constexpr u16 NET_PROTOCOL_VERSION = 2;

struct Net_Message_Game_Connect {
    u64 server_tick = 0;
    Vector3 spawn_position;
    u16 player_id = 0;
    u16 protocol_version = 0;  // 0 from servers that predate it
};
static_assert(sizeof(Net_Message_Game_Connect) == 24);

// How many inputs of the ticks before its own an input message repeats.
constexpr u32 EARLIER_INPUT_COUNT = 8;

struct Net_Message_Player_Input {
    u64 tick = 0;
    Player_Input input;
    // The inputs of the ticks just before `tick`, newest first (tick - 1, tick - 2,
    // ...), so that a lost message costs the server nothing: the next one brings
    // its input again. A sender that has fewer says so in the count.
    u8 earlier_count = 0;
    u8 earlier_flags[EARLIER_INPUT_COUNT] = {};
    Vector2 earlier_delta_view[EARLIER_INPUT_COUNT];
    // Which Opponent_States messages the client has taken in whole: the newest
    // sequence and, bit i, the one i + 1 before it. The server sends opponents as
    // changes against states the client is known to hold.
    u16 opponents_acknowledged = 0;
    u32 opponents_acknowledged_before = 0;
    u8 has_acknowledgement = 0;
};
static_assert(sizeof(Net_Message_Player_Input) == 120);

struct Net_Message_Player_State {
    u64 tick = 0;
    u16 player_id = 0;
    Vector3 position;
    Quaternion rotation;
    Vector3 direction;
    Vector3 velocity;
    Vector3 external_velocity;
    f32 yaw = 0;
    f32 pitch = 0;
    Player_Input input;
};
static_assert(sizeof(Net_Message_Player_State) == 112);

struct Net_Message_Player_Spawn {
    u64 server_tick = 0;
    Net_Message_Player_State initial_state;
};
static_assert(sizeof(Net_Message_Player_Spawn) == 120);

struct Net_Message_Player_Tick {
    Vector3 position;
    Quaternion rotation;
};
static_assert(sizeof(Net_Message_Player_Tick) == 28);

struct Net_Message_Opponent_Spawn {
    Vector3 position;
    u16 player_id = 0;
};
static_assert(sizeof(Net_Message_Opponent_Spawn) == 16);

struct Net_Message_Snowball_Hit {
    u64 tick = 0;
    s32 hit_player_id = 0;
    Vector3 hit_position;
};
static_assert(sizeof(Net_Message_Snowball_Hit) == 24);

// A hit, to every client, with the two counts it changed: one message a hit keeps
// the scoreboard right without a score message for each player it touched.
struct Net_Message_Snowball_Hit_Player {
    u64 tick = 0;
    u16 throw_player_id = 0;
    u16 hit_player_id = 0;
    u32 thrower_hits_scored = 0;  // after this hit
    u32 hit_hits_taken = 0;       // after this hit
};
static_assert(sizeof(Net_Message_Snowball_Hit_Player) == 24);

struct Net_Message_Snowball_Thrown {
    u64 tick = 0;
    u32 snowball_id = 0;
    Vector3 position;
    Vector3 velocity;
};
static_assert(sizeof(Net_Message_Snowball_Thrown) == 40);

struct Net_Message_Opponent_Leave {
    u16 player_id = 0;
};

// The bytes of the packed entries; their form is the packing's (net/opponent_packing.h).
constexpr size_t OPPONENT_STATES_BYTES = 109;

struct Net_Message_Opponent_States {
    u64 tick = 0;      // the server tick all entries were taken on
    u16 sequence = 0;  // counts this client's Opponent_States messages; acknowledgements name it
    u8 entry_count = 0;
    u8 entries[OPPONENT_STATES_BYTES] = {};
};
static_assert(sizeof(Net_Message_Opponent_States) == 120);

// A name's bytes on the wire: 24 characters of up to four bytes each fit, and a
// longer wish still arrives whole enough for the server to say it is too long.
constexpr u32 PLAYER_NAME_WIRE_BYTES = 112;

struct Net_Message_Player_Name {
    u16 player_id = 0;  // ignored from a client: the server knows who sent it
    u8 length = 0;      // at most PLAYER_NAME_WIRE_BYTES; a reader refuses more
    u8 bytes[PLAYER_NAME_WIRE_BYTES] = {};
};
static_assert(sizeof(Net_Message_Player_Name) == 116);

enum class Player_Name_Refusal : u8 {
    None = 0,
    Empty = 1,     // nothing visible was left
    Too_Long = 2,  // more than PLAYER_NAME_MAX_CHARACTERS
};

struct Net_Message_Player_Name_Refused {
    u8 reason = 0;  // Player_Name_Refusal
};

struct Net_Message_Player_Score {
    u16 player_id = 0;
    u32 hits_scored = 0;  // its snowballs that struck another player
    u32 hits_taken = 0;   // other players' snowballs that struck it
    u32 round_trip_ms = 0;
};
static_assert(sizeof(Net_Message_Player_Score) == 16);

struct Net_Message {
    Net_Message_Type type = Net_Message_Type::Game_Connect;
    s8 adjust_tick = 0;  // server to client: the client's tick correction
    u8 reserved[6] = {};
    union {
        u8 payload[120];
        Net_Message_Game_Connect game_connect;
        Net_Message_Player_Input player_input;
        Net_Message_Player_State player_state;  // Player_State and Opponent_State
        Net_Message_Player_Spawn player_spawn;
        Net_Message_Player_Tick player_tick;
        Net_Message_Opponent_Spawn opponent_spawn;
        Net_Message_Snowball_State snowball_state;
        Net_Message_Snowball_Hit snowball_hit;
        Net_Message_Snowball_Hit_Player snowball_hit_player;
        Net_Message_Snowball_Thrown snowball_thrown;
        Net_Message_Opponent_Leave opponent_leave;
        Net_Message_Opponent_States opponent_states;
        Net_Message_Player_Name player_name;
        Net_Message_Player_Name_Refused player_name_refused;
        Net_Message_Player_Score player_score;
    };
    Net_Message() : payload{} {}
};
static_assert(sizeof(Net_Message) == 128);
static_assert(offsetof(Net_Message, payload) == 8);
