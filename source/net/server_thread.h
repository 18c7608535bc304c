#pragma once
// The server's network thread. It owns the ENet host and does nothing but turn
// packets and connections into `Server_Event`s for the main thread and send the
// records' queued messages; it never touches the world.
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "net/handoff_queue.h"
#include "game/network_state.h"

constexpr u32 SERVER_PEER_COUNT = 50;
constexpr u32 LAST_PLAYER_ID = 65535;  // ids are u16 and never reused

enum class Server_Event_Kind : u8 {
    Connected,  // a client was accepted; `record` passes to the main thread
    Left,       // its client disconnected or timed out; the thread no longer uses `record`
    Input,      // a Player_Input message from the record's client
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

    // Network thread only.
    _ENetHost* host = nullptr;
    u32 next_player_id = 1;  // LAST_PLAYER_ID + 1 once every id is used

    std::mutex network_lock;
    bool network_stop_requested = false;  // under network_lock

    Handoff_Queue<Server_Event> events;
    Server_Thread_Stats stats;
    std::atomic<bool> listening{false};
    std::atomic<int> result{0};  // 0 after a normal end, 1 when the host could not be created
    std::thread thread;
};

void server_thread(Server_Session* session);
// The receive path: a packet from `record`'s client becomes an Input event, or
// is dropped (counted) when it is not a well-formed Player_Input.
void server_receive_packet(Server_Session* session, Player_Network_State_Server* record, std::span<const u8> packet);

void start_server_session(Server_Session* session);
// Sets the stop request and waits for the thread.
void stop_server_session(Server_Session* session);
