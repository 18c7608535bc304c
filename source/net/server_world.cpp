/*
 * Applies what the server thread received on the main thread and feeds the clients each tick.
 * apply_server_events runs once a frame. It first retries leaves that were held back, then takes
 * every queued event: a connection creates a player and exchanges spawn messages, a leave destroys
 * the player and tells the others, and an input is filed into its record's buffer with lead
 * corrections. relay_opponent_states runs after each tick and lets each client's relay pick other
 * players' states within the client rate. A record is owned by its Server_Client once connected,
 * and release_server_world deletes the records of Connected events that were never applied.
 */
#include "net/server_world.h"

#include <algorithm>
#include <cmath>

#include "core/tick.h"
#include "core/log.h"
#include "game/player.h"
#include "net/server_roster.h"
#include "net/transport.h"

extern u64 current_tick;

namespace {

// Game_Connect is queued before any spawn message, so the client has its own id and the server
// tick before it hears of anyone; the player entity is created holding the record.
void connect_client(Server_World* server_world, Player_Network_State_Server* record) {
    Vector3 position = get_spawn_position();
    Net_Message connect;
    connect.type = Net_Message_Type::Game_Connect;
    connect.game_connect = {current_tick, position, record->player_id, NET_PROTOCOL_VERSION};
    server_enqueue_message(record, connect);
    auto player = create_player_1st_person(position, record);

    // Players already here are announced where they stand now.
    Net_Message spawn;
    spawn.type = Net_Message_Type::Opponent_Spawn;
    for (const Server_Client& other : server_world->clients) {
        const Player_1st_Person* present = get_entity(other.player);
        const Transform* body = present ? get_entity(present->transform) : nullptr;
        // A player still in the creation queue has no Transform yet, so it is announced at its
        // record's spawn_position.
        spawn.opponent_spawn = {body ? body->position : other.record->spawn_position, other.record->player_id};
        server_enqueue_message(record, spawn);
    }
    spawn.opponent_spawn = {position, record->player_id};
    for (const Server_Client& other : server_world->clients) server_enqueue_message(other.record.get(), spawn);
    // Pushed only after both loops, so the newcomer is never announced to itself; from here the
    // clients list owns the record.
    server_world->clients.push_back({std::unique_ptr<Player_Network_State_Server>(record), player});
    announce_new_player(server_world);
}

// False while the player is still in the creation queue: destroying needs its slot.
bool remove_client(Server_World* server_world, Player_Network_State_Server* record) {
    auto found = std::find_if(server_world->clients.begin(), server_world->clients.end(),
                              [&](const Server_Client& c) { return c.record.get() == record; });
    // A record not among the clients counts as removed, so its leave is not retried.
    if (found == server_world->clients.end()) return true;
    Player_1st_Person* player = get_entity(found->player);
    // An entity id past the slot array, or a slot not yet occupied, means the player is still
    // queued for creation; false keeps the client so the leave is retried next frame.
    if (player && found->player.id >= world.slots.size()) return false;
    if (player && !world.slots[found->player.id].occupied) return false;
    if (player) {
        destroy_entity(player->transform);
        destroy_entity(found->player);
    }
    // Copied before the erase, which destroys the record with its unique_ptr.
    u16 id = record->player_id;
    server_world->clients.erase(found);
    Net_Message leave;
    leave.type = Net_Message_Type::Opponent_Leave;
    leave.opponent_leave.player_id = id;
    for (const Server_Client& other : server_world->clients) {
        server_enqueue_message(other.record.get(), leave);
        // Every remaining client gets Opponent_Leave, and its relay forgets the id.
        forget_relayed_opponent(other.relay.get(), id);
    }
    log_in_section(LOG_SECTION_NETWORK, NONE, "Removed the player of client %", id);
    return true;
}

void retry_pending_leaves(Server_World* server_world) {
    std::vector<Player_Network_State_Server*> leaves;
    // The swap empties pending_leaves first, so a failed retry is pushed onto a fresh list and not
    // visited again in this loop.
    leaves.swap(server_world->pending_leaves);
    for (Player_Network_State_Server* record : leaves)
        if (!remove_client(server_world, record)) server_world->pending_leaves.push_back(record);
}

// `judges_lead`: the input came in its own message, so when it came tells whether
// the client's lead is right; a repeated one arrived late because a message was lost.
void file_one_input(Player_Network_State_Server* record, const Player_Input& input, u64 tick, bool judges_lead) {
    u64 t = input.tick;
    // Written as a negated <= so a NaN turn fails too; a turn beyond MAX_INPUT_TURN_DEGREES on
    // either axis drops the whole input.
    if (!(std::fabs(input.delta_view.x) <= MAX_INPUT_TURN_DEGREES && std::fabs(input.delta_view.y) <= MAX_INPUT_TURN_DEGREES)) return;
    // A tick at or before the server's is late; when its arrival time counts, tick_adjustment +1
    // asks the client to run further ahead.
    if (t <= tick) {
        record->newest_filed_input_tick = std::max(record->newest_filed_input_tick, t);
        if (judges_lead) {
            std::lock_guard<std::mutex> guard(record->output_mutex);
            record->tick_adjustment = 1;
        }
        // Too late for its tick, yet the newest word of what the client holds down:
        // a client sends an input only when it changes, so dropping it would leave
        // the player on the old one. Its throw and its turn, which the client made
        // once, are made once on the next tick.
        if (t > record->last_player_input_tick) {
            // Only a late input newer than the held one replaces it, so an older input that
            // arrives later cannot roll the player back.
            record->last_player_input = input;
            record->last_player_input.flags = u8(input.flags & ~Player_Input_Throw);
            record->last_player_input.delta_view = {};
            record->last_player_input_tick = t;
        }
        if (input.flags & Player_Input_Throw) record->late_throw = true;
        record->late_delta_view = record->late_delta_view + input.delta_view;
        return;
    }
    // Too far ahead: the client is asked to fall back by one tick and the input is dropped.
    if (t > tick + INPUT_TICKS_AHEAD_LIMIT) {
        std::lock_guard<std::mutex> guard(record->output_mutex);
        record->tick_adjustment = -1;
        return;
    }
    record->newest_filed_input_tick = std::max(record->newest_filed_input_tick, t);
    if (judges_lead) {
        if (tick >= record->lead_window_start + LEAD_WINDOW_TICKS) {
            // The lead shrinks by what the window measured beyond the margin, at
            // once: after a stall a client may be seconds early, and a tick per
            // window would take minutes to bring it back.
            if (record->least_margin_in_window > LEAD_MARGIN_TICKS) {
                // Example: a least margin of 9 against a LEAD_MARGIN_TICKS of 2 gives
                // tick_adjustment −7, unless MAX_LEAD_CORRECTION_TICKS is smaller.
                u64 excess = std::min<u64>(record->least_margin_in_window - LEAD_MARGIN_TICKS, MAX_LEAD_CORRECTION_TICKS);
                std::lock_guard<std::mutex> guard(record->output_mutex);
                record->tick_adjustment = s16(-s64(excess));
            }
            // The window restarts even when no correction was made. It is only checked when a
            // lead-judging input arrives.
            record->lead_window_start = tick;
            record->least_margin_in_window = 0;
        }
        u64 margin = t - tick;
        // Here t > tick, so every margin is at least 1, and 0 can safely mean that nothing was
        // measured in this window.
        if (record->least_margin_in_window == 0 || margin < record->least_margin_in_window) record->least_margin_in_window = margin;
    }
    std::vector<Player_Input>& buffer = record->input_buffer;
    // Entries whose tick has passed can no longer be used.
    std::erase_if(buffer, [&](const Player_Input& entry) { return entry.tick < tick; });
    for (Player_Input& entry : buffer)
        if (entry.tick == t) {
            entry = input;
            return;
        }
    // With the buffer at INPUT_BUFFER_CAPACITY, an input for a new tick is dropped without a
    // count.
    if (buffer.size() < INPUT_BUFFER_CAPACITY) buffer.push_back(input);
}

}  // namespace

void file_player_input(Player_Network_State_Server* record, const Player_Input& input, u64 tick) { file_one_input(record, input, tick, true); }

void file_player_input_message(Player_Network_State_Server* record, const Net_Message_Player_Input& message, u64 tick) {
    // The count is clamped so a larger value from the wire cannot index past the earlier_* arrays.
    u32 earlier = std::min<u32>(message.earlier_count, EARLIER_INPUT_COUNT);
    // i counts down, so the oldest comes first: earlier entry i is for message.tick − 1 − i. With
    // message.tick 50 and 3 earlier entries, ticks 47, 48 and 49 are filed in that order.
    for (u32 i = earlier; i-- > 0;) {
        // Skips entries whose tick would be 0 or would wrap below it.
        if (message.tick < u64(i) + 2) continue;  // before the first tick
        u64 t = message.tick - 1 - i;
        // Both filing paths raise newest_filed_input_tick, so a tick already seen, from this
        // message or an earlier one, is not filed twice.
        if (t <= record->newest_filed_input_tick) continue;
        file_one_input(record, {t, message.earlier_flags[i], message.earlier_delta_view[i]}, tick, false);
    }
    if (message.input.tick > record->newest_filed_input_tick) file_one_input(record, message.input, tick, true);
}

void apply_server_events(Server_Session* session, Server_World* server_world) {
    // Leaves held back last frame are retried before this frame's events.
    retry_pending_leaves(server_world);
    count_player_hits(server_world);
    for (Server_Event& event : session->events.take_all()) {
        switch (event.kind) {
            case Server_Event_Kind::Connected: connect_client(server_world, event.record); break;
            case Server_Event_Kind::Left:
                if (!remove_client(server_world, event.record)) server_world->pending_leaves.push_back(event.record);
                break;
            case Server_Event_Kind::Input: {
                // Decremented for every Input event taken, whether or not the record still has a
                // client, so the thread's count of waiting inputs falls back as the queue drains.
                event.record->inputs_waiting.fetch_sub(1, std::memory_order_relaxed);
                auto client = std::find_if(server_world->clients.begin(), server_world->clients.end(),
                                           [&](const Server_Client& c) { return c.record.get() == event.record; });
                // Inputs from a record that is not among the clients are dropped.
                if (client == server_world->clients.end()) break;
                file_player_input_message(event.record, event.message.player_input, current_tick);
                take_opponent_acknowledgement(client->relay.get(), event.message.player_input);
                break;
            }
            case Server_Event_Kind::Name: apply_name_wish(server_world, event.record, event.message.player_name); break;
        }
    }
    refresh_round_trips(server_world, current_tick);
}

void relay_opponent_states(Server_World* server_world, u64 tick) {
    std::vector<Relay_Candidate>& candidates = server_world->relay_candidates;
    candidates.clear();
    for (const Server_Client& client : server_world->clients) {
        const Player_1st_Person* player = get_entity(client.player);
        const Transform* body = player ? get_entity(player->transform) : nullptr;
        // A player not yet placed is not offered to others. It is still a viewer below, at its
        // spawn position facing +z.
        if (!body) continue;  // still in the creation queue
        Net_Message_Player_State state;
        state.position = body->position;
        state.velocity = player->velocity;
        state.external_velocity = player->external_velocity;
        state.yaw = player->yaw;
        state.pitch = player->pitch;
        // Only the flags of the held input travel with the state.
        state.input.flags = client.record->last_player_input.flags;
        candidates.push_back({client.record->player_id, pack_opponent(state), body->position});
    }
    for (Server_Client& client : server_world->clients) {
        const Player_1st_Person* player = get_entity(client.player);
        const Transform* body = player ? get_entity(player->transform) : nullptr;
        Relay_Viewer viewer{client.record->player_id, body ? body->position : client.record->spawn_position,
                            player ? player->direction : Vector3{0, 0, 1}};
        Player_Network_State_Server* record = client.record.get();
        // The budget comes from client_rate and the messages already queued for this record; the
        // reused relay_messages is what gets queued.
        relay_opponents(client.relay.get(), viewer, candidates, tick, server_world->client_rate, record->messages_queued,
                        &server_world->relay_messages);
        for (const Net_Message& message : server_world->relay_messages) server_enqueue_message(record, message);
    }
}

void release_server_world(Server_Session* session, Server_World* server_world) {
    // Only unapplied Connected events hold records that no client owns. Records in pending_leaves
    // are still in clients and go with clients.clear().
    for (Server_Event& event : session->events.take_all())
        if (event.kind == Server_Event_Kind::Connected) delete event.record;
    server_world->clients.clear();
    server_world->pending_leaves.clear();
}
