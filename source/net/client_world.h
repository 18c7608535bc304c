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
#include "game/match_roster.h"
#include "game/opponent_states.h"
#include "game/playback_clock.h"
#include "net/client_thread.h"
#include "net/opponent_packing.h"

// An opponent is not simulated on a client: it is placed every frame from the
// states the server sent for it.
struct Client_Opponent {
    std::unique_ptr<Player_Network_State_Client> record;
    Entity_Reference<Player_1st_Person> player;
    Opponent_State_Buffer states;
};

// Main thread only.
struct Client_World {
    Entity_Reference<Player_1st_Person> own_player;
    std::unordered_map<u16, Client_Opponent> opponents_by_id;
    Playback_Clock playback;  // the server time the opponents are drawn at, for all of them
    std::vector<u16> pending_leaves;  // opponents whose player is not yet placed in the slots
    // The opponents' packed states taken in, to read changes against, and what was taken in whole.
    Opponent_Baseline_Map opponent_baselines;
    Opponent_Acknowledgement acknowledgement;
    std::vector<Read_Opponent> read_opponents;  // reused
    u64 opponent_states_incomplete = 0;         // messages with a change against a state no longer held
    Match_Roster roster;  // names and scores as the server tells them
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

// `received_ns`: when the message arrived (clock_now_ns); 0 for now.
void apply_client_message(Client_Session* session, Client_World* client_world, const Net_Message& message, const Client_Clock& clock,
                          u64 received_ns = 0);
// Everything received since the last frame, then the opponents placed for this frame.
void apply_client_events(Client_Session* session, Client_World* client_world, const Client_Clock& clock);
// Moves the playback clock to local time `now_ns` (clock_now_ns) and places every
// opponent where its states have it at the clock's tick.
void place_opponents(Client_World* client_world, u64 now_ns);
// The own record's pending corrections, taken (0 before the connection).
s64 take_client_tick_adjustment();
// The players of a connection leave the world, for a fresh one: the own player,
// the opponents and the snowball ids; `local_client_state` is cleared.
void clear_client_world(Client_Session* session, Client_World* client_world);
// After the thread ended: opponents' records go and `local_client_state` is cleared.
void release_client_world(Client_Session* session, Client_World* client_world);
