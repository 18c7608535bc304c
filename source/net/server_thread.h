#pragma once
// The server's network thread. It owns the ENet host and does nothing but turn
// packets and connections into `Server_Event`s for the main thread and send the
// records' queued messages; it never touches the world.
#include <atomic>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "net/handoff_queue.h"
#include "game/network_state.h"

// Players a server takes. ENet keeps a few more connections, so that one over the
// limit can be told why it is refused instead of never hearing back.
constexpr u32 SERVER_PEER_COUNT = 50;
constexpr u32 SERVER_SPARE_CONNECTIONS = 4;
constexpr u32 LAST_PLAYER_ID = 65535;  // ids are u16
// A left player's id is given again only after this long, when every client has
// long removed its player and no state of it is still on its way.
constexpr u32 PLAYER_ID_QUARANTINE_MS = 10000;
// A client that sends nothing for this long is disconnected: a game sends inputs
// every tick, and a silent connection only holds a slot.
constexpr u32 CLIENT_SILENCE_LIMIT_MS = 10000;
// Inputs of one client waiting for the main thread; more are dropped. A stalled
// server frame of several seconds still finds every input of it.
constexpr u32 CLIENT_WAITING_INPUTS_LIMIT = 512;
// A client's name wishes closer together than this are dropped: every taken name
// goes to every client.
constexpr u32 NAME_WISH_SPACING_MS = 1000;

enum class Server_Event_Kind : u8 {
    Connected,  // a client was accepted; `record` passes to the main thread
    Left,       // its client disconnected or timed out; the thread no longer uses `record`
    Input,      // a Player_Input message from the record's client
    Name,       // a Player_Name message from the record's client
};

struct Server_Event {
    Server_Event_Kind kind = Server_Event_Kind::Input;
    Player_Network_State_Server* record = nullptr;
    Net_Message message;
};

// Figures of the thread's work, for benchmarks and the debug lines.
struct Server_Thread_Stats {
    std::atomic<u64> inputs_received{0};
    std::atomic<u64> packets_dropped{0};   // wrong size, unhandled kind or non-finite floats
    std::atomic<u64> inputs_dropped{0};    // well-formed, but their client's waiting inputs were at the limit
    std::atomic<u64> messages_sent{0};
    std::atomic<u64> bytes_sent{0};        // UDP payload bytes, ENet's headers included
    std::atomic<u64> thread_cpu_ns{0};     // the thread's CPU time so far
};

struct Server_Session {
    // Fixed before the thread starts.
    std::string address;  // numeric IPv4; anything else listens on every interface
    u16 port = 7777;
    u32 connections_per_address = 8;
    u32 first_player_id = 1;
    u32 max_players = SERVER_PEER_COUNT;
    u32 id_quarantine_ms = PLAYER_ID_QUARANTINE_MS;
    u32 silence_limit_ms = CLIENT_SILENCE_LIMIT_MS;

    // Network thread only.
    _ENetHost* host = nullptr;
    u32 next_player_id = 1;  // LAST_PLAYER_ID + 1 once every id was given once
    u32 player_count = 0;
    struct Released_Id {
        u16 id = 0;
        u32 released_ms = 0;  // ENet's clock
    };
    std::deque<Released_Id> released_ids;  // oldest first
    u32 next_silence_check_ms = 0;
    u64 inputs_dropped_logged = 0;  // the count the last log line reported
    u32 next_drop_log_ms = 0;

    std::mutex network_lock;
    bool network_stop_requested = false;  // under network_lock

    Handoff_Queue<Server_Event> events;
    Server_Thread_Stats stats;
    std::atomic<bool> listening{false};
    std::atomic<int> result{0};  // 0 after a normal end, 1 when the host could not be created
    std::thread thread;
};

void server_thread(Server_Session* session);
// The receive path: a packet from `record`'s client becomes an Input or Name
// event, or is dropped (counted) when it is not a well-formed Player_Input or
// Player_Name, or is a name wish too soon after the last.
void server_receive_packet(Server_Session* session, Player_Network_State_Server* record, std::span<const u8> packet);

void start_server_session(Server_Session* session);
// Sets the stop request and waits for the thread.
void stop_server_session(Server_Session* session);
