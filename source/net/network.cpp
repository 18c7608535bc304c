/*
 * Runs networking for the main loop. It starts a server or client session, applies what that
 * session's thread received once per frame, and keeps a client reconnecting after a loss. All
 * state lives in the global `network`. network_start fills it; network_before_ticks drains session
 * events into the server or client world and then drives the reconnect logic; network_after_tick
 * relays opponents on the server; network_stop tears everything down. The reconnect logic keeps an
 * on-screen notice in step with Client_Reconnect and replaces the client session each interval
 * until the period runs out.
 */
#include "net/network.h"

#include "core/tick.h"
#include "core/log.h"
#include "core/screen_messages.h"
#include "game/player.h"
#include "net/transport.h"

// Created on the heap and reached through a reference; nothing in this file deletes it.
Network& network = *new Network;

namespace {

constexpr Color NOTICE_COLOR = {1, 0.3f, 0.3f, 1};
// A reconnection attempt that has no answer within this long makes way for the next.
constexpr u32 RECONNECT_ATTEMPT_TIMEOUT_MS = 2000;

// Assigning network.client destroys any previous session object, so callers stop its thread first;
// address, port and name come from the config saved by network_start.
void start_client(u32 connect_timeout_ms) {
    network.client = std::make_unique<Client_Session>();
    network.client->address = network.config.address;
    network.client->port = network.config.port;
    network.client->connect_timeout_ms = connect_timeout_ms;
    network.client->player_name = network.config.player_name;
    start_client_session(network.client.get());
}

// The notice that stands until the connection is back or given up.
void show_connection_notice(const std::string& text) {
    // Keeps at most one notice on screen: the same text again does nothing, a different text ends
    // the old message first, and an empty text only removes the current one. The 1e9 duration
    // keeps the message up until this function ends it.
    Client_Reconnect& reconnect = network.reconnect;
    if (reconnect.notice == text) return;
    if (!reconnect.notice.empty()) end_display_message(reconnect.notice);
    reconnect.notice = text;
    if (!text.empty()) display_message(text, 1e9f, NOTICE_COLOR);
}

std::string describe_loss(const Client_World& client_world) {
    // A reason text from the server wins; otherwise the wording depends on whether a connection
    // had been made before it was lost.
    if (const char* reason = disconnect_reason_text(client_world.disconnect_reason)) return reason;
    return client_world.lost_after_connecting ? "Connection to the server was lost." : "Could not reach the server.";
}

// A lost connection clears the world of its players at once, so that nothing runs
// on in a world the server no longer shares; a new session is tried every interval
// until the server takes this client again or the period is over.
void follow_client_connection(f32 now) {
    Client_Reconnect& reconnect = network.reconnect;
    Client_World& client_world = network.client_world;
    // Connected while a notice is up: a reconnect is announced, and in every case the notice is
    // dropped, which also covers connecting again by hand after giving up.
    if (local_client_state && !reconnect.notice.empty()) {
        if (reconnect.waiting) {
            log_in_section(LOG_SECTION_NETWORK, NONE, "Back on the server after % s.", now - reconnect.lost_at);
            display_message("Connected to the server again.", 3, {0.3f, 1, 0.3f, 1});
        }
        reconnect.waiting = false;
        show_connection_notice("");
    }
    if (client_world.connection_lost) {
        // Only the first frame of a loss starts the clock. A loss seen while already waiting is a
        // failed attempt, and one seen after giving up (waiting false, notice still up) counts as
        // neither.
        bool first_loss = !reconnect.waiting && reconnect.notice.empty();
        if (first_loss) {
            reconnect.waiting = true;
            reconnect.lost_at = now;
            // The first attempt comes one interval after the loss: lost at 10.0 s means tries at
            // 12.0, 14.0 and so on.
            reconnect.next_attempt_at = now + RECONNECT_INTERVAL_SECONDS;
            std::string loss = describe_loss(client_world);
            log_in_section(LOG_SECTION_NETWORK, ERROR, "%", loss);
            // "Reconnecting…" appears only when the link had worked and the server named no
            // reason; a refusal or a connection never made gets "Trying again…".
            show_connection_notice(loss + (client_world.lost_after_connecting && !client_world.disconnect_reason ? " Reconnecting…"
                                                                                                                  : " Trying again…"));
        } else if (reconnect.waiting) log_in_section(LOG_SECTION_NETWORK, NONE, "No answer yet.");
        // A connection the client itself found unusable (another version) is still
        // open: it ends now, before anything else of it arrives.
        stop_client_session(network.client.get());
        clear_client_world(network.client.get(), &client_world);
    }
    // Nothing more happens unless a retry is due; after giving up, waiting is false and this
    // always returns.
    if (!reconnect.waiting || now < reconnect.next_attempt_at) return;
    // Checked before starting another session: lost at 10.0 s, the check at 70.0 s finds 60 s
    // elapsed and gives up, so the last attempt was at 68.0 s.
    if (now - reconnect.lost_at >= RECONNECT_PERIOD_SECONDS) {
        reconnect.waiting = false;
        show_connection_notice("The server did not answer for a minute. Press F5 to leave play, and F5 again to try once more.");
        log_in_section(LOG_SECTION_NETWORK, ERROR, "Gave up reconnecting after % s.", RECONNECT_PERIOD_SECONDS);
        return;
    }
    // The ended session's thread is joined before a fresh one starts.
    stop_client_session(network.client.get());
    // The old session's world is released while that session still exists, before start_client
    // replaces it.
    release_client_world(network.client.get(), &client_world);
    // Each retry gets the 2000 ms attempt timeout, whereas the first connection from network_start
    // passes 0.
    start_client(RECONNECT_ATTEMPT_TIMEOUT_MS);
    reconnect.next_attempt_at = now + RECONNECT_INTERVAL_SECONDS;
    log_in_section(LOG_SECTION_NETWORK, NONE, "Trying to reach the server again (% s since the connection was lost).",
                   u32(now - reconnect.lost_at));
}

}  // namespace

// Calling again while running changes nothing and reports success, even with a different config.
bool network_start(const Network_Config& config) {
    if (network.running) return true;
    if (!transport_initialize()) {
        log_in_section(LOG_SECTION_NETWORK, ERROR, "Could not initialize Enet.");
        return false;
    }
    log_in_section(LOG_SECTION_NETWORK, NONE, "Enet intialized successfully.");
    if (instance_is_server) {
        network.server = std::make_unique<Server_Session>();
        network.server->address = config.address;
        network.server->port = config.port;
        network.server->connections_per_address = config.connections_per_address;
        network.server_world.client_rate = config.client_rate;
        start_server_session(network.server.get());
    } else {
        // The config is kept because every reconnect builds its session from it; the world and
        // reconnect state start fresh.
        network.config = config;
        network.client_world = {};
        network.reconnect = {};
        start_client(0);
    }
    network.running = true;
    return true;
}

// Each session's thread is stopped before its world is released, so no more records are handed
// over while they are freed.
void network_stop() {
    if (!network.running) return;
    if (network.server) {
        stop_server_session(network.server.get());
        release_server_world(network.server.get(), &network.server_world);
        network.server.reset();
    }
    if (network.client) {
        stop_client_session(network.client.get());
        release_client_world(network.client.get(), &network.client_world);
        network.client.reset();
        // The notice is ended before the reconnect state is reset, because the reset drops the
        // text that end_display_message needs.
        show_connection_notice("");
        network.reconnect = {};
    }
    transport_deinitialize();
    network.running = false;
}

void network_before_ticks(u64* current_tick, s64 ticks_ahead, f32 game_time) {
    if (network.server) apply_server_events(network.server.get(), &network.server_world);
    if (network.client) {
        // Events are applied first so that follow_client_connection acts on what arrived this
        // frame.
        apply_client_events(network.client.get(), &network.client_world, {current_tick, ticks_ahead, game_time});
        follow_client_connection(game_time);
        // Loss is counted in tenths of a percent: 25 permille shows as 2.5. The percent sign is
        // appended outside format, which uses % as its placeholder.
        std::string line = local_client_state ? format("Round trip: % ms, packet loss: %", network.client->round_trip_ms.load(),
                                                      f32(network.client->packet_loss_permille.load()) / 10.0f) +
                                                   " %"
                                             : std::string("Round trip: not connected");
        debug_message(line, {1, 1, 0.1f, 1}, location_of(QM_HERE));
        const Playback_Clock& playback = network.client_world.playback;
        // Seconds are shown as whole milliseconds, truncated: 0.0457 s shows as 45.
        debug_message(format("Opponent delay: % ms (arrival jitter % ms)", s64(playback.delay_seconds * 1000),
                             s64(playback.jitter_seconds * 1000)),
                      {1, 1, 0.1f, 1}, location_of(QM_HERE));
    }
}

s64 network_take_tick_adjustment() { return take_client_tick_adjustment(); }

void network_after_tick(u64 tick) {
    // Only a server relays; on a client this does nothing.
    if (network.server) relay_opponent_states(&network.server_world, tick);
}

void log_player_report() {
    for (auto reference : live_players()) {
        const Player_1st_Person* player = get_entity(reference);
        const Transform* transform = player ? get_entity(player->transform) : nullptr;
        // Players whose entity or transform cannot be found are skipped rather than logged
        // half-empty.
        if (!transform) continue;
        Vector3 p = transform->position, v = player->velocity, e = player->external_velocity;
        // The lead is signed: a newest filed input at 105 with the current tick at 100 logs 5, and
        // an input behind the tick logs a negative number.
        std::string lead;
        // On the server: how far ahead of its tick the client's newest input is.
        if (player->server_state)
            lead = format(" input lead %", s64(player->server_state->newest_filed_input_tick) - s64(current_tick));
        log_message("Player report: id % own % position % % % velocity % % % knock-back % % %%", player_network_id(*player),
                    player->is_controlled_by_this_instance ? 1 : 0, p.x, p.y, p.z, v.x, v.y, v.z, e.x, e.y, e.z, lead);
    }
}
