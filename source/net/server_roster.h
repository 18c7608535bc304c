#pragma once
// The server's side of names and scores: it names every player, takes or refuses
// the names clients ask for, counts the hits and tells every client about all of
// it on the reliable channel.
#include "net/server_world.h"

// How often the clients hear of round trips that moved.
// Each costs a message to every client: at fifty players that is, at the most, ten
// messages a second each, a twentieth of a client's budget.
constexpr u64 ROUND_TRIP_REFRESH_TICKS = 5 * 64;
// A round trip that moved less than this since the clients last heard is not sent again.
constexpr u32 ROUND_TRIP_REFRESH_MS = 10;

// The newest client (the last of `clients`) gets its default name and learns every
// player's name and score; the others learn its own.
void announce_new_player(Server_World* server_world);
// A client's name wish: cleaned, made unique and sent to every client, or refused
// with the reason to its client alone.
void apply_name_wish(Server_World* server_world, Player_Network_State_Server* record, const Net_Message_Player_Name& wish);
// The hits of the ticks since the last call: counted, logged and sent to every client.
void count_player_hits(Server_World* server_world);
// At most every ROUND_TRIP_REFRESH_TICKS: the round trips that moved go to every client.
void refresh_round_trips(Server_World* server_world, u64 tick);
