/*
 * Runs the server's ENet host on its own thread. It accepts or refuses connections, hands out
 * player ids with a quarantine on reuse, and links each peer to a heap record through
 * `peer->data`. Connections, departures, name wishes and inputs become events pushed onto
 * `session->events`. Each loop first drains every pending ENet event, then ends silent
 * connections, logs dropped inputs and sends every client's queued messages. A null `peer->data`
 * marks a peer that was never accepted or has already left, and every path checks it before
 * touching player counts or ids.
 */
#include "net/server_thread.h"

#include <enet/enet.h>

#include "core/log.h"
#include "core/assert.h"
#include "net/net_wire.h"
#include "net/network_thread_support.h"
#include "net/transport.h"

namespace {

// The reason travels in ENet's disconnect data; the record is never created, so `client_left`
// ignores this peer later.
void refuse_client(ENetPeer* peer, Disconnect_Reason reason, const char* why) {
    log_in_section(LOG_SECTION_NETWORK, WARNING, "Refusing client %: %", describe_peer(peer), why);
    // A graceful disconnect, so that the reason reaches the client.
    enet_peer_disconnect(peer, u32(reason));
}

// Only peers with a record count, so connections that are pending or refused do not use up an
// address's share.
u32 connections_from(const ENetHost* host, u32 address) {
    u32 count = 0;
    for (size_t i = 0; i < host->peerCount; i += 1)
        if (host->peers[i].data && host->peers[i].address.host == address) count += 1;
    return count;
}

// A fresh id while there are any, then the longest-released one once its
// quarantine is over; false when neither.
bool take_player_id(Server_Session* session, u16* id) {
    // Ids from `first_player_id` up to LAST_PLAYER_ID are handed out once each, in order, before
    // any released id is reused.
    if (session->next_player_id <= LAST_PLAYER_ID) {
        *id = u16(session->next_player_id);
        session->next_player_id += 1;
        return true;
    }
    if (session->released_ids.empty()) return false;
    const Server_Session::Released_Id& oldest = session->released_ids.front();
    // `released_ids` is filled in release order, so only the front needs checking: if it is still
    // in quarantine, so is every id behind it.
    if (enet_time_get() - oldest.released_ms < session->id_quarantine_ms) return false;
    *id = oldest.id;
    session->released_ids.pop_front();
    return true;
}

// `version`: what the client's connection request carries, its version of the messages.
void accept_client(Server_Session* session, ENetPeer* peer, u32 version) {
    // The checks run in this order, and only the last takes an id, so an earlier refusal uses up
    // nothing.
    if (version != NET_PROTOCOL_VERSION) {
        refuse_client(peer, Disconnect_Reason::Other_Version, "it runs another version of the game.");
        return;
    }
    if (session->player_count >= session->max_players) {
        refuse_client(peer, Disconnect_Reason::Server_Full, "the server is full.");
        return;
    }
    // This peer's `data` is still null, so it is not counted against its own address.
    if (connections_from(session->host, peer->address.host) >= session->connections_per_address) {
        refuse_client(peer, Disconnect_Reason::Too_Many_From_Address, "too many connections from its address.");
        return;
    }
    u16 id = 0;
    if (!take_player_id(session, &id)) {
        refuse_client(peer, Disconnect_Reason::Server_Full, "every player id is in use or was given up too recently.");
        return;
    }
    log_in_section(LOG_SECTION_NETWORK, NONE, "Client connected.");
    // The record reaches the game thread with the Connected event; `peer->data` lets later
    // receives and the disconnect find it.
    auto* record = new Player_Network_State_Server;
    record->peer = peer;
    record->player_id = id;
    record->last_heard_ms = enet_time_get();
    session->player_count += 1;
    peer->data = record;
    session->events.push({Server_Event_Kind::Connected, record, {}});
}

void client_left(Server_Session* session, ENetPeer* peer) {
    auto* record = static_cast<Player_Network_State_Server*>(peer->data);
    // No count change, no released id and no event: a refused peer's disconnect must not lower
    // `player_count`.
    if (!record) return;  // a connection that never completed, or one refused
    log_in_section(LOG_SECTION_NETWORK, NONE, "Client disconnected: %", describe_peer(peer));
    // Cleared first so that ENet's later DISCONNECT for a peer dropped by `drop_silent_clients`
    // returns above, and the id and count are not released twice.
    peer->data = nullptr;
    session->player_count -= 1;
    session->released_ids.push_back({record->player_id, enet_time_get()});
    session->events.push({Server_Event_Kind::Left, record, {}});
}

// Once a second: connections that sent nothing for too long are ended.
void drop_silent_clients(Server_Session* session) {
    u32 now = enet_time_get();
    // The signed difference copes with the millisecond clock wrapping: with next at 1000 and now
    // at 999 it is -1, so the check waits.
    if (s32(now - session->next_silence_check_ms) < 0) return;
    session->next_silence_check_ms = now + 1000;
    ENetHost* host = session->host;
    for (size_t i = 0; i < host->peerCount; i += 1) {
        ENetPeer* peer = &host->peers[i];
        auto* record = static_cast<Player_Network_State_Server*>(peer->data);
        if (!record || now - record->last_heard_ms < session->silence_limit_ms) continue;
        log_in_section(LOG_SECTION_NETWORK, WARNING, "Disconnecting client %: nothing came from it for % s.", describe_peer(peer),
                       (now - record->last_heard_ms) / 1000);
        // The game hears of the departure at once, before the graceful disconnect finishes.
        client_left(session, peer);
        enet_peer_disconnect(peer, u32(Disconnect_Reason::Silent));
    }
}

// At most once a second, how many inputs were dropped since the last line.
void log_dropped_inputs(Server_Session* session) {
    u64 dropped = session->stats.inputs_dropped.load(std::memory_order_relaxed);
    // Returns before touching the timer, so `next_drop_log_ms` only moves when a line is written.
    if (dropped == session->inputs_dropped_logged) return;
    u32 now = enet_time_get();
    if (s32(now - session->next_drop_log_ms) < 0) return;
    log_in_section(LOG_SECTION_NETWORK, WARNING, "Dropped % inputs of clients that sent faster than the game takes them.",
                   dropped - session->inputs_dropped_logged);
    session->inputs_dropped_logged = dropped;
    session->next_drop_log_ms = now + 1000;
}

void handle_event(Server_Session* session, ENetEvent& event) {
    switch (event.type) {
        // `event.data` is what the client put in its connect request, its message version.
        case ENET_EVENT_TYPE_CONNECT: accept_client(session, event.peer, event.data); break;
        // This ENet reports a timeout as a plain disconnect; both end the stay alike.
        case ENET_EVENT_TYPE_DISCONNECT: client_left(session, event.peer); break;
        case ENET_EVENT_TYPE_RECEIVE: {
            auto* record = static_cast<Player_Network_State_Server*>(event.peer->data);
            if (record) {
                // Any packet counts as hearing from the client, even one dropped below, which
                // keeps the silence check away.
                record->last_heard_ms = enet_time_get();
                server_receive_packet(session, record, {event.packet->data, event.packet->dataLength});
            }
            // The packet is freed in every case, including when the peer has no record.
            enet_packet_destroy(event.packet);
            break;
        }
        default: break;
    }
}

// Every connected client's queued messages, in queue order.
void flush_output(Server_Session* session) {
    ENetHost* host = session->host;
    bool sent = false;
    for (size_t i = 0; i < host->peerCount; i += 1) {
        ENetPeer* peer = &host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
        auto* record = static_cast<Player_Network_State_Server*>(peer->data);
        if (!record) continue;  // refused or ended, its disconnect under way
        if (record->peer != peer) assertion_failed("Also some dragons!", QM_HERE);
        // Published for `refresh_round_trips` on the game thread.
        record->round_trip_ms.store(peer->roundTripTime, std::memory_order_relaxed);
        for (const Net_Message& message : take_output_messages(record)) {
            // ORed so the host is flushed once per loop, and only if something went out.
            sent |= send_net_message(peer, message);
            session->stats.messages_sent.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (sent) enet_host_flush(host);
    session->stats.bytes_sent.store(host->totalSentData, std::memory_order_relaxed);
}

}  // namespace

void server_receive_packet(Server_Session* session, Player_Network_State_Server* record, std::span<const u8> packet) {
    Net_Message message;
    bool read = read_net_message(packet, &message);
    // Name wishes skip the input checks but are spaced NAME_WISH_SPACING_MS apart per client; the
    // first always passes because `asked_for_name` starts false.
    if (read && message.type == Net_Message_Type::Player_Name) {
        u32 now = enet_time_get();
        if (record->asked_for_name && now - record->last_name_ms < NAME_WISH_SPACING_MS) {
            session->stats.packets_dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        record->asked_for_name = true;
        record->last_name_ms = now;
        session->events.push({Server_Event_Kind::Name, record, message});
        return;
    }
    // Anything else, or an input whose inner tick differs from the message's, is counted as a
    // dropped packet.
    if (!read || message.type != Net_Message_Type::Player_Input ||
        message.player_input.input.tick != message.player_input.tick) {
        session->stats.packets_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    session->stats.inputs_received.fetch_add(1, std::memory_order_relaxed);
    // `inputs_waiting` rises for each queued input; once it reaches CLIENT_WAITING_INPUTS_LIMIT,
    // further inputs are counted as dropped and not queued.
    if (record->inputs_waiting.load(std::memory_order_relaxed) >= CLIENT_WAITING_INPUTS_LIMIT) {
        session->stats.inputs_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    record->inputs_waiting.fetch_add(1, std::memory_order_relaxed);
    session->events.push({Server_Event_Kind::Input, record, message});
}

void server_thread(Server_Session* session) {
    ENetAddress address{};
    u32 host_address = ENET_HOST_ANY;
    // When parsing fails, `host_address` keeps ENET_HOST_ANY.
    parse_ipv4_address(session->address, &host_address);  // not numeric: every interface
    address.host = host_address;
    address.port = session->port;
    // The id state is reset so each run of the thread starts afresh.
    session->next_player_id = session->first_player_id;
    session->player_count = 0;
    session->released_ids.clear();
    // The spare slots above `max_players` give connections beyond the limit a place to be accepted
    // and told why they are refused.
    session->host = enet_host_create(&address, session->max_players + SERVER_SPARE_CONNECTIONS, NET_CHANNEL_COUNT, 0, 0);
    if (!session->host) {
        log_in_section(LOG_SECTION_NETWORK, ERROR, "Could not create server.");
        session->result = 1;
        return;
    }
    limit_host_to_game_traffic(session->host);
    // One machine may not take every slot: one connection over its share is let
    // through to be told why it is refused; any more ENet drops unanswered.
    session->host->duplicatePeers = session->connections_per_address + 1;
    log_in_section(LOG_SECTION_NETWORK, NONE, "Listening for connections on %\n", describe_address(address.host, address.port));
    session->listening = true;

    // Serves until stopped: an idle server keeps accepting players.
    while (!stop_was_requested(session->network_lock, session->network_stop_requested)) {
        ENetEvent event;
        // Waits up to NETWORK_SERVICE_WAIT_MS for the first event, then drains the rest without
        // waiting.
        int serviced = enet_host_service(session->host, &event, NETWORK_SERVICE_WAIT_MS);
        while (serviced > 0) {
            handle_event(session, event);
            serviced = enet_host_check_events(session->host, &event);
        }
        drop_silent_clients(session);
        log_dropped_inputs(session);
        flush_output(session);
        session->stats.thread_cpu_ns.store(thread_cpu_nanoseconds(), std::memory_order_relaxed);
    }

    // Clients learn at once that the server is gone instead of timing out.
    for (size_t i = 0; i < session->host->peerCount; i += 1) {
        ENetPeer* peer = &session->host->peers[i];
        // Sent at once without waiting for replies, since the host is destroyed right after.
        if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer, 0);
    }
    enet_host_destroy(session->host);
    session->host = nullptr;
    session->listening = false;
    log_in_section(LOG_SECTION_NETWORK, NONE, "Server thread finished");
    session->result = 0;
}

void start_server_session(Server_Session* session) {
    session->network_stop_requested = false;
    // The stop flag is reset before the thread starts, so a stop request from an earlier run does
    // not end this one.
    session->thread = std::thread(server_thread, session);
}

void stop_server_session(Server_Session* session) { stop_network_thread(session); }
