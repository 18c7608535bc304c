/*
 * Runs the client's connection on its own thread. It creates an ENet host with one peer slot,
 * resolves the address and connects, then services ENet until the connection drops, a connect
 * timeout passes or a stop is requested. Received packets go through client_receive_packet, which
 * filters them and queues timestamped events for the main thread. Once connected, each round sends
 * what the main thread left in the own record's output queue and stores round-trip and loss
 * figures in atomics. A failed start, a failed connect, a disconnect or a connect timeout each
 * push one Connection_Lost event; a requested stop pushes none.
 */
#include "net/client_thread.h"

#include <enet/enet.h>

#include "core/log.h"
#include "net/net_wire.h"
#include "net/network_thread_support.h"
#include "net/transport.h"
#include "platform/clock.h"

namespace {

// Only these kinds become events; any other kind, even a well-formed one, is dropped and counted
// by client_receive_packet.
bool client_handles(Net_Message_Type type) {
    switch (type) {
        case Net_Message_Type::Game_Connect:
        case Net_Message_Type::Player_State:
        case Net_Message_Type::Opponent_Spawn:
        case Net_Message_Type::Opponent_State:
        case Net_Message_Type::Snowball_State:
        case Net_Message_Type::Snowball_Hit_Player:
        case Net_Message_Type::Snowball_Thrown:
        case Net_Message_Type::Opponent_Leave:
        case Net_Message_Type::Opponent_States:
        case Net_Message_Type::Player_Name:
        case Net_Message_Type::Player_Name_Refused:
        case Net_Message_Type::Player_Score: return true;
        default: return false;
    }
}

// Dotted IPv4 text is taken as it is; anything else goes to ENet's host-name lookup, and a failed
// lookup returns false with *host untouched.
bool resolve_server_address(const std::string& text, u32* host) {
    if (parse_ipv4_address(text, host)) return true;
    ENetAddress address{};
    if (enet_address_set_host(&address, text.c_str()) != 0) return false;
    *host = address.host;
    return true;
}

// Sends every message taken from the own record's output queue; the host is flushed only when at
// least one send succeeded.
void flush_output(Client_Session* session) {
    bool sent = false;
    for (const Net_Message& message : take_output_messages(&session->own_record)) sent |= send_net_message(session->server, message);
    if (sent) enet_host_flush(session->host);
}

}  // namespace

// The arrival time is stamped here on the network thread, not when the main thread later takes the
// event.
void client_receive_packet(Client_Session* session, std::span<const u8> packet) {
    Client_Event event;
    if (!read_net_message(packet, &event.message) || !client_handles(event.message.type)) {
        session->packets_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    event.received_ns = clock_now_ns();
    session->events.push(event);
}

void client_thread(Client_Session* session) {
    session->host = enet_host_create(nullptr, 1, NET_CHANNEL_COUNT, 0, 0);
    if (!session->host) {
        log_in_section(LOG_SECTION_NETWORK, ERROR, "Could not create client.");
        session->result = 1;
        session->events.push({Client_Event_Kind::Connection_Lost, {}, false});
        return;
    }
    limit_host_to_game_traffic(session->host);
    ENetAddress address{};
    bool resolved = resolve_server_address(session->address, &address.host);
    address.port = session->port;
    // An address that did not resolve skips connecting and takes the same failure path as a
    // refused connect.
    session->server = resolved ? enet_host_connect(session->host, &address, NET_CHANNEL_COUNT, NET_PROTOCOL_VERSION) : nullptr;
    if (!session->server) {
        log_in_section(LOG_SECTION_NETWORK, ERROR, "Could not connect to host.");
        enet_host_destroy(session->host);
        session->host = nullptr;
        session->result = 1;
        session->events.push({Client_Event_Kind::Connection_Lost, {}, false});
        return;
    }
    log_in_section(LOG_SECTION_NETWORK, NONE, "Connecting to host %", describe_address(address.host, address.port));

    bool connected = false, lost = false;
    u32 connect_started_ms = enet_time_get();
    while (!lost && !stop_was_requested(session->network_lock, session->network_stop_requested)) {
        // The timeout counts only until the connection is made; once connected, only a disconnect
        // or a stop request ends the loop.
        if (!connected && session->connect_timeout_ms > 0 && enet_time_get() - connect_started_ms > session->connect_timeout_ms) {
            session->events.push({Client_Event_Kind::Connection_Lost, {}, false});
            break;
        }
        ENetEvent event;
        // Waits up to NETWORK_SERVICE_WAIT_MS for a first event; the inner loop then drains the
        // rest with enet_host_check_events, which does not wait.
        int serviced = enet_host_service(session->host, &event, NETWORK_SERVICE_WAIT_MS);
        while (serviced > 0 && !lost) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
                log_in_section(LOG_SECTION_NETWORK, NONE, "Connected to host %", describe_address(address.host, address.port));
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                client_receive_packet(session, {event.packet->data, event.packet->dataLength});
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                lost = true;
                session->server = nullptr;  // ENet has reset the peer
                // The event carries whether the connection had been made, and the disconnect's
                // data as the reason.
                session->events.push({Client_Event_Kind::Connection_Lost, {}, connected, event.data});
                break;
            }
            serviced = enet_host_check_events(session->host, &event);
        }
        if (lost) break;
        // Output goes out only once connected, so inputs queued earlier wait in the queue until
        // then.
        if (connected) flush_output(session);
        session->round_trip_ms = session->server->roundTripTime;
        // ENet gives loss as a fraction of ENET_PEER_PACKET_LOSS_SCALE. With that scale at 65536,
        // a packetLoss of 6553 gives 6553 × 1000 / 65536 = 99 permille.
        session->packet_loss_permille = u32(u64(session->server->packetLoss) * 1000 / ENET_PEER_PACKET_LOSS_SCALE);
    }

    // Still set only when the loop ended on a stop request or a connect timeout; after a
    // DISCONNECT event it was already nulled.
    if (session->server) {
        enet_peer_disconnect_now(session->server, 0);
        session->server = nullptr;
    }
    enet_host_destroy(session->host);
    session->host = nullptr;
    log_in_section(LOG_SECTION_NETWORK, NONE, "Client finished.");
}

void start_client_session(Client_Session* session) {
    // Cleared before the thread starts, so an earlier stop request does not end the new thread at
    // once.
    session->network_stop_requested = false;
    session->thread = std::thread(client_thread, session);
}

void stop_client_session(Client_Session* session) { stop_network_thread(session); }
