#include "net/network.h"

#include "core/tick.h"
#include "core/log.h"
#include "core/screen_messages.h"
#include "game/player.h"
#include "net/transport.h"

Network& network = *new Network;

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
        start_server_session(network.server.get());
    } else {
        network.client = std::make_unique<Client_Session>();
        network.client->address = config.address;
        network.client->port = config.port;
        network.client_world = {};
        start_client_session(network.client.get());
    }
    network.running = true;
    return true;
}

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
    }
    transport_deinitialize();
    network.running = false;
}

void network_before_ticks(u64* current_tick, s64 ticks_ahead, f32 game_time) {
    if (network.server) apply_server_events(network.server.get(), &network.server_world);
    if (network.client) {
        apply_client_events(network.client.get(), &network.client_world, {current_tick, ticks_ahead, game_time});
        debug_message(format("Round trip: % ms, packet loss: %", network.client->round_trip_ms.load(),
                             f32(network.client->packet_loss_permille.load()) / 10.0f) + " %",
                      {1, 1, 0.1f, 1}, location_of(QM_HERE));
        const Playback_Clock& playback = network.client_world.playback;
        debug_message(format("Opponent delay: % ms (arrival jitter % ms)", s64(playback.delay_seconds * 1000),
                             s64(playback.jitter_seconds * 1000)),
                      {1, 1, 0.1f, 1}, location_of(QM_HERE));
    }
}

s64 network_take_tick_adjustment() { return take_client_tick_adjustment(); }

void log_player_report() {
    for (auto reference : live_players()) {
        const Player_1st_Person* player = get_entity(reference);
        const Transform* transform = player ? get_entity(player->transform) : nullptr;
        if (!transform) continue;
        Vector3 p = transform->position, v = player->velocity, e = player->external_velocity;
        log_message("Player report: id % own % position % % % velocity % % % knock-back % % %", player_network_id(*player),
                    player->is_controlled_by_this_instance ? 1 : 0, p.x, p.y, p.z, v.x, v.y, v.z, e.x, e.y, e.z);
    }
}
