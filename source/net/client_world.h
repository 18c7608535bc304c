#pragma once
// The client's main-thread side: applies what the client thread received, once
// per frame before the ticks: the own player on connection, opponents coming,
// moving and leaving, the server's states for reconciliation, snowballs, and
// the tick corrections.
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/tick.h"
#include "entity/world.h"
#include "net/client_thread.h"

struct Client_Opponent {
    std::unique_ptr<Player_Network_State_Client> record;
    Entity_Reference<Player_1st_Person> player;
};

// Main thread only.
struct Client_World {
    Entity_Reference<Player_1st_Person> own_player;
    std::unordered_map<u16, Client_Opponent> opponents_by_id;
    std::vector<u16> pending_leaves;  // opponents whose player is not yet placed in the slots
    bool connection_lost = false;
    bool lost_after_connecting = false;  // false: the server was never reached
    u32 disconnect_reason = 0;           // what the server said when it ended the connection
};

// What the application changes besides the world: the tick counter (set on
// connection) and the clock the reticle's hit flash reads.
struct Client_Clock {
    u64* current_tick = nullptr;
    s64 ticks_ahead = 5;
    f32 game_time = 0;
};

void apply_client_message(Client_Session* session, Client_World* client_world, const Net_Message& message, const Client_Clock& clock);
void apply_client_events(Client_Session* session, Client_World* client_world, const Client_Clock& clock);
// The own record's pending corrections, taken (0 before the connection).
s64 take_client_tick_adjustment();
// The players of a connection leave the world, for a fresh one: the own player,
// the opponents and the snowball ids; `local_client_state` is cleared.
void clear_client_world(Client_Session* session, Client_World* client_world);
// After the thread ended: opponents' records go and `local_client_state` is cleared.
void release_client_world(Client_Session* session, Client_World* client_world);
