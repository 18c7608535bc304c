/*
 * Keeps the names and scores every client sees in step with the server's list of clients. A
 * newcomer gets a unique default name and is sent everyone else's name and score, then every
 * client, the newcomer included, hears its own. Name wishes are cleaned, made unique against the
 * other clients and broadcast only when they change the name. Hits drained from the snowball code
 * raise the counters on `Server_Client` and go to every client. Round trips are re-announced on a
 * timer. Every message goes through each client's queue, so sending is left to the network thread.
 */
#include "net/server_roster.h"

#include <algorithm>
#include <cstdlib>

#include "core/log.h"
#include "game/player_names.h"
#include "game/snowball.h"

namespace {

// A linear search over the clients; null when no client has the id, as for a player who left after
// throwing.
Server_Client* client_with_id(Server_World* server_world, u16 id) {
    for (Server_Client& client : server_world->clients)
        if (client.record->player_id == id) return &client;
    return nullptr;
}

// Carries the round trip last announced, not the current one, so every client sees the same figure
// until `refresh_round_trips` moves it.
Net_Message score_message(const Server_Client& client) {
    Net_Message message;
    message.type = Net_Message_Type::Player_Score;
    message.player_score = {client.record->player_id, client.hits_scored, client.hits_taken, client.announced_round_trip_ms};
    return message;
}

void send_to_all(Server_World* server_world, const Net_Message& message) {
    for (Server_Client& client : server_world->clients) server_enqueue_message(client.record.get(), message);
}

// Only the other clients' names count as taken, so asking for the name one already has gives it
// back unchanged.
std::string unique_name_for(Server_World* server_world, const Server_Client& named, const std::string& name) {
    std::vector<std::string_view> taken;
    for (const Server_Client& other : server_world->clients)
        if (&other != &named) taken.push_back(other.name);
    return unique_player_name(name, taken);
}

}  // namespace

void announce_new_player(Server_World* server_world) {
    if (server_world->clients.empty()) return;
    // Named before the loop, so that both broadcasts below carry the new name.
    Server_Client& newcomer = server_world->clients.back();
    newcomer.name = unique_name_for(server_world, newcomer, default_player_name(newcomer.record->player_id));
    for (const Server_Client& other : server_world->clients) {
        if (&other == &newcomer) continue;
        server_enqueue_message(newcomer.record.get(), player_name_message(other.record->player_id, other.name));
        server_enqueue_message(newcomer.record.get(), score_message(other));
    }
    // `send_to_all` includes the newcomer, so it also hears its own name and score.
    send_to_all(server_world, player_name_message(newcomer.record->player_id, newcomer.name));
    send_to_all(server_world, score_message(newcomer));
}

void apply_name_wish(Server_World* server_world, Player_Network_State_Server* record, const Net_Message_Player_Name& wish) {
    // The client is found by its record pointer; a record whose client is no longer in the list is
    // ignored.
    auto found = std::find_if(server_world->clients.begin(), server_world->clients.end(),
                              [&](const Server_Client& c) { return c.record.get() == record; });
    if (found == server_world->clients.end()) return;
    std::string cleaned;
    Player_Name_Refusal refusal = clean_player_name(player_name_of(wish), &cleaned);
    if (refusal != Player_Name_Refusal::None) {
        log_in_section(LOG_SECTION_NETWORK, WARNING, "Refused the name player % asked for: %", record->player_id,
                       player_name_refusal_text(refusal));
        Net_Message refused;
        refused.type = Net_Message_Type::Player_Name_Refused;
        refused.player_name_refused.reason = u8(refusal);
        server_enqueue_message(record, refused);
        return;
    }
    std::string name = unique_name_for(server_world, *found, cleaned);
    // A wish that ends up as the current name sends nothing.
    if (name == found->name) return;
    log_in_section(LOG_SECTION_NETWORK, NONE, "Player % is now called %", record->player_id, name);
    found->name = name;
    send_to_all(server_world, player_name_message(record->player_id, name));
}

void count_player_hits(Server_World* server_world) {
    for (const Player_Hit& hit : take_player_hits()) {
        // Hits on oneself are skipped entirely: nothing is counted and no message goes out.
        if (hit.thrower_id == hit.hit_id) continue;
        Server_Client* thrower = client_with_id(server_world, hit.thrower_id);
        Server_Client* target = client_with_id(server_world, hit.hit_id);
        // The target must still be connected. A thrower that has left still costs the target a
        // hit, and the message then carries 0 as the thrower's score.
        if (!target) continue;
        target->hits_taken += 1;
        if (thrower) {
            thrower->hits_scored += 1;
            log_message("% hit % (%: % hits)", thrower->name, target->name, thrower->name, thrower->hits_scored);
        }
        Net_Message message;
        message.type = Net_Message_Type::Snowball_Hit_Player;
        message.snowball_hit_player = {hit.tick, hit.thrower_id, hit.hit_id, thrower ? thrower->hits_scored : 0, target->hits_taken};
        send_to_all(server_world, message);
    }
}

void refresh_round_trips(Server_World* server_world, u64 tick) {
    if (tick < server_world->next_round_trip_refresh) return;
    // The next refresh is set before the loop, so it comes ROUND_TRIP_REFRESH_TICKS later however
    // many clients are announced now.
    server_world->next_round_trip_refresh = tick + ROUND_TRIP_REFRESH_TICKS;
    for (Server_Client& client : server_world->clients) {
        u32 now = client.record->round_trip_ms.load(std::memory_order_relaxed);
        // The difference is taken in signed 64 bits so a falling round trip does not wrap. For
        // example, announced 40 and now 48 gives 8, which is skipped; 52 gives 12, which is sent.
        if (u32(std::abs(s64(now) - s64(client.announced_round_trip_ms))) < ROUND_TRIP_REFRESH_MS) continue;
        client.announced_round_trip_ms = now;
        send_to_all(server_world, score_message(client));
    }
}
