#pragma once
// Networking as the main loop sees it: started on entering play in the role the
// command line chose, stopped on leaving it, and applied once per frame before
// the ticks.
#include <memory>
#include <string>

#include "core/tick.h"
#include "net/client_world.h"
#include "net/server_world.h"

struct Network_Config {
    // A server listens on `address`:`port`; a client connects there.
    std::string address = "localhost";
    u16 port = 7777;
    u32 connections_per_address = 8;  // a server accepts at most this many clients from one address
    u32 client_rate = DEFAULT_CLIENT_RATE;  // a server sends each client at most this many bytes a second
    std::string player_name;  // a client asks the server for it; empty: the server's default
};

// A client whose connection is lost, or never made, tries again by itself: every
// RECONNECT_INTERVAL_SECONDS for RECONNECT_PERIOD_SECONDS, each time with a fresh
// player, while the palette, F5 and the window keep working.
constexpr f32 RECONNECT_INTERVAL_SECONDS = 2;
constexpr f32 RECONNECT_PERIOD_SECONDS = 60;

struct Client_Reconnect {
    bool waiting = false;  // lost and trying again
    f32 lost_at = 0;
    f32 next_attempt_at = 0;
    std::string notice;  // on screen until the connection is back or given up
};

struct Network {
    bool running = false;
    Network_Config config;
    std::unique_ptr<Server_Session> server;
    Server_World server_world;
    std::unique_ptr<Client_Session> client;
    Client_World client_world;
    Client_Reconnect reconnect;
};

// Main thread only.
extern Network& network;


// Starts the server or client thread (by `instance_is_server`); false when
// ENet could not start, and the game runs without network.
bool network_start(const Network_Config& config);
// Stops the thread, then releases the records it handed over.
void network_stop();
// What the network thread received since the last frame becomes the world's;
// then the client's figures as debug lines.
void network_before_ticks(u64* current_tick, s64 ticks_ahead, f32 game_time);
s64 network_take_tick_adjustment();
// After each game tick: the server tells every client of the other players.
void network_after_tick(u64 tick);
// One log line per live player: id, position, velocity, knock-back.
void log_player_report();
