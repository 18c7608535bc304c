#pragma once
// The server's main-thread side: applies what the server thread received, once
// per frame before the ticks: players come and go, inputs are filed under their
// ticks with the client's tick corrections.
#include <memory>
#include <string>
#include <vector>

#include "entity/world.h"
#include "net/opponent_relay.h"
#include "net/server_thread.h"

struct Server_Client {
    std::unique_ptr<Player_Network_State_Server> record;
    Entity_Reference<Player_1st_Person> player;
    std::unique_ptr<Opponent_Relay> relay = std::make_unique<Opponent_Relay>();  // what it heard of the others
    // The scoreboard's line of the player (net/server_roster.cpp).
    std::string name;
    u32 hits_scored = 0;
    u32 hits_taken = 0;
    u32 announced_round_trip_ms = 0;  // the round trip the clients were last told
};

// Main thread only.
struct Server_World {
    std::vector<Server_Client> clients;  // in order of connection
    std::vector<Player_Network_State_Server*> pending_leaves;  // players not yet placed in the slots
    u32 client_rate = DEFAULT_CLIENT_RATE;  // bytes a second to each client
    // Reused each tick.
    std::vector<Relay_Candidate> relay_candidates;
    std::vector<Net_Message> relay_messages;
    u64 next_round_trip_refresh = 0;  // the tick the clients next hear of round trips
};

// Files an input for tick T against the server's tick: T ≤ tick is late (+1, dropped);
// T beyond tick + 6 asks the client to fall back (−1), and beyond tick + 64 it is
// dropped as well; a second input for a tick replaces the first.
void file_player_input(Player_Network_State_Server* record, const Player_Input& input, u64 tick);
// Files what one input message brings that the server has not seen: first the
// earlier inputs it repeats, oldest first (ahead of their tick into the buffer; after
// it, their throw and turn made on the next tick, with no word on the lead, since a
// lost message says nothing of it), then its own input as file_player_input does.
void file_player_input_message(Player_Network_State_Server* record, const Net_Message_Player_Input& message, u64 tick);

void apply_server_events(Server_Session* session, Server_World* server_world);
// After each tick: every client hears of the other players within its budget.
void relay_opponent_states(Server_World* server_world, u64 tick);
// After the thread ended: every record goes, with the events never applied.
void release_server_world(Server_Session* session, Server_World* server_world);
