#pragma once
// A scripted player for load tests: a client with a socket of its own and no
// world, graphics or sound. It keeps its tick ahead of the server's as a game
// does and sends an input every tick (with the earlier ones, as a game does) from
// a seeded script that walks, turns, jumps and throws.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/random.h"
#include "game/net_messages.h"
#include "net/opponent_packing.h"

struct _ENetHost;
struct _ENetPeer;

enum class Bot_Status : u8 {
    Connecting,
    Playing,  // the server sent its player
    Lost,     // disconnected, refused or never answered
};

struct Bot_Client {
    // Fixed at the start.
    std::string address;
    u16 port = 7777;
    u32 seed = 1;
    std::string name;  // asked of the server once connected; empty: the server's default

    _ENetHost* host = nullptr;
    _ENetPeer* peer = nullptr;
    Bot_Status status = Bot_Status::Connecting;
    u32 disconnect_reason = 0;
    u16 player_id = 0;

    // Its clock: the tick of the next input, and when that tick is due.
    u64 tick = 0;
    u64 next_tick_ns = 0;
    s64 lead = 5;
    s64 held_ticks = 0;  // ticks the clock stands still for the server's "fall back"

    // The script.
    Random_State random;
    u8 held_flags = 0;
    f32 turn_per_tick = 0;
    u64 next_change_tick = 0;
    u64 next_throw_tick = 0;
    Player_Input earlier[EARLIER_INPUT_COUNT];  // newest first
    u8 earlier_count = 0;

    // The opponents' packed states it read, as a game reads them, and acknowledged.
    Opponent_Baseline_Map opponent_baselines;
    Opponent_Acknowledgement acknowledgement;
    std::vector<Read_Opponent> read_opponents;

    // What it took and sent, for load figures.
    u64 messages_received = 0;
    std::array<u64, 32> messages_by_kind{};  // by kind
    u64 inputs_sent = 0;
    std::unordered_map<u16, u64> updates_by_opponent;  // states read of each opponent
    u64 opponent_states_incomplete = 0;
};

// Creates the socket and starts connecting; false when ENet refused.
bool bot_start(Bot_Client* bot);
// Takes what arrived without waiting and sends the inputs of every tick due by `now_ns`.
void bot_service(Bot_Client* bot, u64 now_ns);
// Tells the server at once and closes the socket.
void bot_stop(Bot_Client* bot);
// UDP bytes received so far, ENet's headers included.
u64 bot_bytes_received(const Bot_Client& bot);
