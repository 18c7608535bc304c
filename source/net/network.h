#pragma once
// Networking as the main loop sees it: started on entering play in the role the
// command line chose, stopped on leaving it, and applied once per frame before
// the ticks.
#include <memory>
#include <string>

#include "core/tick.h"
#include "net/client_world.h"
#include "net/server_world.h"

struct Network {
    bool running = false;
    std::unique_ptr<Server_Session> server;
    Server_World server_world;
    std::unique_ptr<Client_Session> client;
    Client_World client_world;
};

// Main thread only.
extern Network& network;

struct Network_Config {
    // A server listens on `address`:`port`; a client connects there.
    std::string address = "localhost";
    u16 port = 7777;
    u32 connections_per_address = 8;  // a server accepts at most this many clients from one address
};

// Starts the server or client thread (by `instance_is_server`); false when
// ENet could not start, and the game runs without network.
bool network_start(const Network_Config& config);
// Stops the thread, then releases the records it handed over.
void network_stop();
// What the network thread received since the last frame becomes the world's;
// then the client's figures as debug lines.
void network_before_ticks(u64* current_tick, s64 ticks_ahead, f32 game_time);
s64 network_take_tick_adjustment();
// One log line per live player: id, position, velocity, knock-back.
void log_player_report();
