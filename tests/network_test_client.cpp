/*
 * Implements the bare ENet test client and a free-port helper. `start_connect` creates a one-peer
 * host and sends a connection request. `service` must then be called repeatedly: it marks connect
 * and disconnect, decodes received packets into `received`, and sends a keep-alive byte when one
 * is due. `send` and `send_bytes` flush at once and restart the keep-alive timer. `of_type` and
 * `opponent_states` read back over `received` in arrival order.
 */
#include "network_test_client.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/net_wire.h"
#include "net/opponent_packing.h"
#include "platform/clock.h"
#include "net/transport.h"

Raw_Client::~Raw_Client() {
    if (host) enet_host_destroy(host);
}

bool Raw_Client::start_connect(u16 port) {
    // One outgoing peer and two channels with no bandwidth limits; the connect below asks for the
    // same two channels and carries `connect_version` as its data.
    host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host) return false;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    peer = enet_host_connect(host, &address, 2, connect_version);
    return peer != nullptr;
}

void Raw_Client::service(u32 wait_ms) {
    if (!host) return;
    ENetEvent event;
    // Waits up to `wait_ms` for the first event only; `enet_host_check_events` then drains what is
    // already queued without waiting.
    int got = enet_host_service(host, &event, wait_ms);
    while (got > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
            disconnect_reason = event.data;
        }
        else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Net_Message message;
            // Counted even when decoding fails, so it can exceed what `received` holds.
            payload_bytes_received += event.packet->dataLength;
            if (read_net_message({event.packet->data, event.packet->dataLength}, &message)) received.push_back(message);
            enet_packet_destroy(event.packet);
        }
        got = enet_host_check_events(host, &event);
    }
    bytes_received = host->totalReceivedData;
    // `last_heard_ns` starts at 0, so with `keep_heard` the first service after connecting sends a
    // byte at once.
    if (keep_heard && connected && seconds_between(last_heard_ns, clock_now_ns()) > 2) {
        u8 byte = 0;
        send_bytes({&byte, 1});
    }
}

void Raw_Client::send(const Net_Message& message) {
    last_heard_ns = clock_now_ns();
    send_net_message(peer, message);
    enet_host_flush(host);
}

void Raw_Client::send_bytes(std::span<const u8> bytes, bool reliable) {
    last_heard_ns = clock_now_ns();
    u32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
    enet_host_flush(host);
}

void Raw_Client::disconnect() {
    if (peer && connected) enet_peer_disconnect_now(peer, 0);
    connected = false;
}

std::vector<Net_Message> Raw_Client::of_type(Net_Message_Type type) const {
    std::vector<Net_Message> found;
    for (const Net_Message& m : received)
        if (m.type == type) found.push_back(m);
    return found;
}

u16 free_udp_port() {
    // Binding to port 0 lets the system pick an unused port, which `getsockname` reads back.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::vector<Net_Message_Player_State> Raw_Client::opponent_states() const {
    std::vector<Net_Message_Player_State> states;
    Opponent_Baseline_Map baselines;
    std::vector<Read_Opponent> read;
    for (const Net_Message& m : received) {
        if (m.type != Net_Message_Type::Opponent_States) continue;
        // `baselines` persists across messages, so each packed message is decoded against the
        // earlier ones in order.
        read_opponent_states(m.opponent_states, &baselines, &read);
        for (const Read_Opponent& opponent : read) states.push_back(unpack_opponent(opponent.state, opponent.player_id, m.opponent_states.tick));
    }
    return states;
}
