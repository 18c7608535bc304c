#pragma once
// The client's network thread. It owns the ENet host and the connection, turns
// received packets into `Client_Event`s for the main thread, and sends what the
// main thread queued on the own record; it never touches the world.
#include <atomic>
#include <span>
#include <string>
#include <thread>

#include "net/handoff_queue.h"
#include "game/network_state.h"

enum class Client_Event_Kind : u8 {
    Message,          // a message of a kind the client handles
    Connection_Lost,  // the server disconnected, timed out or never answered; the thread ends
};

struct Client_Event {
    Client_Event_Kind kind = Client_Event_Kind::Message;
    Net_Message message;
    bool was_connected = false;  // Connection_Lost: whether the connection had been made
    u32 disconnect_reason = 0;   // Connection_Lost: what the server's disconnect said (Disconnect_Reason)
    u64 received_ns = 0;         // Message: when the packet came (clock_now_ns), for the opponents' playback clock
};

struct Client_Session {
    // Fixed before the thread starts.
    std::string address;  // numeric IPv4 or a host name
    u16 port = 7777;
    // A connection not made within this long is given up (0: as long as ENet tries).
    u32 connect_timeout_ms = 0;
    std::string player_name;  // asked of the server on connection; empty: its default

    // Network thread only.
    _ENetHost* host = nullptr;
    _ENetPeer* server = nullptr;

    std::mutex network_lock;
    bool network_stop_requested = false;  // under network_lock

    // Its output queue carries the inputs to the server; the main thread makes it
    // `local_client_state` once the server accepted this client.
    Player_Network_State_Client own_record;
    Handoff_Queue<Client_Event> events;

    // Connection figures, for the debug line.
    std::atomic<u32> round_trip_ms{0};
    std::atomic<u32> packet_loss_permille{0};
    std::atomic<u64> packets_dropped{0};
    std::atomic<int> result{0};  // 0 after a normal end, 1 on failure
    std::thread thread;
};

void client_thread(Client_Session* session);
// A packet from the server becomes a Message event, or is dropped (counted) when
// it is not a well-formed message of a kind the client handles.
void client_receive_packet(Client_Session* session, std::span<const u8> packet);

void start_client_session(Client_Session* session);
void stop_client_session(Client_Session* session);
