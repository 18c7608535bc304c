#pragma once
// The per-player network records. Messages out go through `output_mutex`, the one
// thing a network thread touches in a record; everything received reaches the
// records on the main thread (the server and client worlds of the network).
#include <atomic>
#include <mutex>
#include <vector>

#include "game/correction_blend.h"
#include "game/net_messages.h"

struct _ENetPeer;
struct _ENetHost;

// An input more than this many ticks ahead of the server is dropped; the buffer
// never holds more than the window of ticks it can cover.
constexpr u64 INPUT_TICKS_AHEAD_LIMIT = 64;
constexpr size_t INPUT_BUFFER_CAPACITY = INPUT_TICKS_AHEAD_LIMIT;
// The largest turn, in degrees about either axis, one input may carry: ten whole
// turns, far beyond any hand. The server adds a reused input's turn to the yaw on
// every tick, so a finite but huge one would overflow the yaw to infinity and
// spread NaN positions to every client.
constexpr f32 MAX_INPUT_TURN_DEGREES = 3600;
// Ticks over which a client's least early input is taken before its lead shrinks.
constexpr u64 LEAD_WINDOW_TICKS = 32;
// An input more ticks ahead than this, in every input of a window, is earlier than
// the client needs: its lead shrinks by the least excess of the window.
constexpr u64 LEAD_MARGIN_TICKS = 6;
// The most one correction takes off a lead (it rides in a signed byte).
constexpr u64 MAX_LEAD_CORRECTION_TICKS = 100;

// On the server, one per connected client.
struct Player_Network_State_Server {
    _ENetPeer* peer = nullptr;  // a record without peer receives nothing
    u16 player_id = 0;
    std::mutex output_mutex;  // guards output_message_queue and tick_adjustment
    s16 tick_adjustment = 0;  // rides, once, on the next message to the client
    std::vector<Net_Message> output_message_queue;
    // Input events handed to the main thread and not yet applied: the network thread
    // adds, the main thread takes away.
    std::atomic<u32> inputs_waiting{0};
    // Network thread only: when the last packet came from the client (ENet's clock),
    // and when it last asked for a name.
    u32 last_heard_ms = 0;
    u32 last_name_ms = 0;
    bool asked_for_name = false;
    // The connection's round trip, written by the network thread for the scoreboard.
    std::atomic<u32> round_trip_ms{0};
    // Main thread only.
    u64 messages_queued = 0;  // every message ever queued for the client, for its budget
    std::vector<Player_Input> input_buffer;  // inputs for coming ticks, at most INPUT_BUFFER_CAPACITY
    Net_Message_Player_State last_state;  // last state sent; rotation starts as identity
    Player_Input last_player_input;  // never holds a throw
    u64 last_player_input_tick = 0;
    u64 newest_filed_input_tick = 0;  // a repeated input at or before it is not filed again
    Vector3 spawn_position;  // where the player was made; a fall puts it back there
    // What inputs that came after their tick had run still owe: a throw, thrown on
    // the next tick, and their turns, added to it once.
    bool late_throw = false;
    Vector2 late_delta_view;
    // The client's lead is judged by its least early input over a window of ticks:
    // a client whose frames are slow sends its inputs in bursts, and only the first
    // input of a burst tells whether the lead covers a frame.
    u64 lead_window_start = 0;
    u64 least_margin_in_window = 0;  // 0: no input yet in this window
};

struct Input_History_Entry {
    u64 tick = 0;
    Player_Input input;
};

// On a client, one for its own player and one per opponent.
struct Player_Network_State_Client {
    u16 player_id = 0;
    std::mutex output_mutex;  // guards output_message_queue and tick_adjustment
    s16 tick_adjustment = 0;
    std::vector<Net_Message> output_message_queue;
    std::mutex state_buffer_mutex;  // guards state_buffer
    std::vector<Net_Message_Player_State> state_buffer;
    // Main thread only.
    std::vector<Input_History_Entry> input_history;
    // The own record's: which packed opponent messages were taken in whole; every
    // input message says it.
    u16 opponents_acknowledged = 0;
    u32 opponents_acknowledged_before = 0;
    bool has_opponent_acknowledgement = false;
    Player_Input last_authorized_player_input;
    u64 last_authorized_player_input_tick = 0;
    Player_Input last_player_input;
    Net_Message_Player_State last_state;
    f32 last_snowball_hit = 0;  // game time of the last reported hit by this player's snowballs
    Vector3 spawn_position;  // where the player was made; a fall puts it back there, as on the server
    Visual_Correction correction;  // the own player's: what its drawing has still to catch up with
};

// The client's own record; null until the server accepted this client.
extern Player_Network_State_Client* local_client_state;

// Client only: queues a copy for the server on the own record's queue.
void client_enqueue_message(const Net_Message& message);
// Server only: queues a copy for the record's client, with the pending tick
// correction; dropped when the record has no peer.
void server_enqueue_message(Player_Network_State_Server* record, const Net_Message& message);

// Takes every queued message out of a record (for the network thread's send).
std::vector<Net_Message> take_output_messages(Player_Network_State_Server* record);
std::vector<Net_Message> take_output_messages(Player_Network_State_Client* record);
