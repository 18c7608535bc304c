#pragma once
// A bare ENet client for tests and benchmarks: connects to a server on loopback,
// sends wire messages or raw bytes, and keeps what it receives.
#include <span>
#include <string>
#include <vector>

#include "game/net_messages.h"

struct _ENetHost;
struct _ENetPeer;

struct Raw_Client {
    _ENetHost* host = nullptr;
    _ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false;
    u32 disconnect_reason = 0;          // what the server's disconnect carried
    // The server ends connections that send nothing for ten seconds: a client that
    // keeps itself heard sends a byte (not a message) every two seconds of service.
    bool keep_heard = false;
    u64 last_heard_ns = 0;
    std::vector<Net_Message> received;  // well-formed messages, in arrival order
    u64 bytes_received = 0;             // UDP bytes, ENet's headers included
    u64 payload_bytes_received = 0;     // packet data handed to the game
    u32 connect_version = NET_PROTOCOL_VERSION;  // what its connection request says it speaks

    Raw_Client() = default;
    Raw_Client(const Raw_Client&) = delete;
    ~Raw_Client();
    bool start_connect(u16 port);
    // Services the host once, waiting up to `wait_ms`.
    void service(u32 wait_ms);
    void send(const Net_Message& message);
    void send_bytes(std::span<const u8> bytes, bool reliable = false);
    void disconnect();  // tells the server at once
    // The received messages of one kind.
    std::vector<Net_Message> of_type(Net_Message_Type type) const;
    // The opponents' states in the packed messages received, in order. This client
    // acknowledges none, so every entry is whole.
    std::vector<Net_Message_Player_State> opponent_states() const;
};

// A UDP port on loopback that nothing listens on right now.
u16 free_udp_port();
