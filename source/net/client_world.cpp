/*
 * Turns the events that the client thread queued into world changes on the main thread.
 * apply_client_events first retries leaves whose players were not yet placed. It then passes each
 * event to lose_connection or apply_client_message; the latter adds up tick corrections, notes
 * state arrivals on the playback clock and dispatches by message kind. Last, place_opponents poses
 * every opponent from its buffered states at the playback tick. Game_Connect sets up the own
 * player and local_client_state, which clear_client_world or release_client_world undo; once
 * connection_lost is set, no further message is applied.
 */
#include "net/client_world.h"

#include <algorithm>

#include "core/tick.h"
#include "core/log.h"
#include "core/screen_messages.h"
#include "game/player.h"
#include "game/player_names.h"
#include "game/snowball.h"
#include "net/transport.h"
#include "platform/clock.h"

namespace {

// Only the first Game_Connect acts, and only when its protocol version matches; a mismatch is
// recorded as a lost connection with the Other_Version reason. The tick counter becomes the
// server's tick plus the lead: server tick 1000 with ticks_ahead 5 gives 1005. The own record then
// becomes local_client_state, and a chosen name is queued for the server.
void connect_own_player(Client_Session* session, Client_World* client_world, const Net_Message_Game_Connect& connect,
                        const Client_Clock& clock) {
    if (local_client_state) return;  // one connection, one own player
    if (connect.protocol_version != NET_PROTOCOL_VERSION) {
        // Its messages would be misread: the connection ends here, and says why.
        log_in_section(LOG_SECTION_NETWORK, ERROR, "The server speaks version % of the game's messages, this game version %.",
                       connect.protocol_version, NET_PROTOCOL_VERSION);
        client_world->connection_lost = true;
        client_world->lost_after_connecting = true;
        client_world->disconnect_reason = u32(Disconnect_Reason::Other_Version);
        return;
    }
    log_in_section(LOG_SECTION_NETWORK, NONE, "Connected to server on tick %...", connect.server_tick);
    *clock.current_tick = u64(clock.ticks_ahead) + connect.server_tick;
    Player_Network_State_Client* record = &session->own_record;
    record->player_id = connect.player_id;
    record->last_state.rotation = {0, 0, 0, 1};
    local_client_state = record;
    client_world->own_player = create_player_1st_person(connect.spawn_position, record);
    get_entity(client_world->own_player)->is_controlled_by_this_instance = true;
    client_world->roster.own_id = connect.player_id;
    if (!session->player_name.empty()) client_enqueue_message(player_name_message(connect.player_id, session->player_name));
}

// The server checked the name; it is checked again here, so that nothing another
// server sends reaches the screen unchecked.
void name_player(Client_World* client_world, const Net_Message_Player_Name& message) {
    std::string name;
    // A name that fails the check is replaced by default_player_name for that id, so the message
    // still names the player.
    if (clean_player_name(player_name_of(message), &name) != Player_Name_Refusal::None) name = default_player_name(message.player_id);
    Roster_Player* player = roster_player(&client_world->roster, message.player_id);
    // Only a change is logged, so a repeated name message stays quiet.
    if (player->name != name) log_in_section(LOG_SECTION_NETWORK, NONE, "Player % is called %", message.player_id, name);
    player->name = name;
}

void refuse_own_name(const Net_Message_Player_Name_Refused& refused) {
    const char* text = player_name_refusal_text(Player_Name_Refusal(refused.reason));
    log_in_section(LOG_SECTION_NETWORK, WARNING, "%", text);
    display_message(text, 8, {1, 0.6f, 0.2f, 1});
}

void score_player(Client_World* client_world, const Net_Message_Player_Score& score) {
    Roster_Player* player = roster_player(&client_world->roster, score.player_id);
    player->hits_scored = score.hits_scored;
    player->hits_taken = score.hits_taken;
    player->round_trip_ms = score.round_trip_ms;
}

// The server drops every input further ahead of its tick than the input window, and
// the one-tick corrections cannot bring back a clock that far off (after a stall of
// either side, say): the clock is set anew from the server's newest state instead.
void keep_clock_within_reach(const Client_Clock& clock, u64 server_tick) {
    u64 now = *clock.current_tick;
    // A negative lead is taken as 0, since cast to u64 it would turn huge.
    u64 lead = u64(std::max<s64>(clock.ticks_ahead, 0));
    // The lead counts only on the ahead side. With a limit of 30 and a lead of 5 at server tick
    // 100, a clock above 135 or below 70 is set to 105.
    bool too_far_ahead = now > server_tick + INPUT_TICKS_AHEAD_LIMIT + lead;
    bool too_far_behind = now + INPUT_TICKS_AHEAD_LIMIT < server_tick;
    if (!too_far_ahead && !too_far_behind) return;
    *clock.current_tick = server_tick + lead;
    log_in_section(LOG_SECTION_NETWORK, WARNING, "The clock was % ticks off the server's; set to tick %", s64(now) - s64(server_tick),
                   *clock.current_tick);
}

void spawn_opponent(Client_World* client_world, const Net_Message_Opponent_Spawn& spawn) {
    // A spawn for the own id, or a repeated spawn for a known opponent, is ignored, so no second
    // player is made.
    if (local_client_state && spawn.player_id == local_client_state->player_id) return;
    if (client_world->opponents_by_id.count(spawn.player_id)) return;
    Client_Opponent opponent;
    // The entity is given a pointer to this heap record, whose address stays the same when the map
    // entry moves.
    opponent.record = std::make_unique<Player_Network_State_Client>();
    opponent.record->player_id = spawn.player_id;
    opponent.player = create_player_1st_person(spawn.position, opponent.record.get());
    client_world->opponents_by_id.emplace(spawn.player_id, std::move(opponent));
    log_in_section(LOG_SECTION_NETWORK, NONE, "Spawned opponent with id %", spawn.player_id);
}

f64 seconds_of(u64 ns) { return f64(ns) * 1e-9; }

// The state waits in the opponent's buffer until the playback clock reaches it.
void update_opponent(Client_World* client_world, const Net_Message_Player_State& state) {
    auto found = client_world->opponents_by_id.find(state.player_id);
    if (found == client_world->opponents_by_id.end()) {
        log_in_section(LOG_SECTION_NETWORK, ERROR, "Trying to update state of missing opponent %!", state.player_id);
        return;
    }
    // The input it carried also becomes the record's last authorized input.
    file_opponent_state(&found->second.states, state);
    found->second.record->last_authorized_player_input = state.input;
}

// False while the player is still in the creation queue.
bool destroy_player(Entity_Reference<Player_1st_Person> reference) {
    Player_1st_Person* player = get_entity(reference);
    // A reference that no longer resolves counts as already gone.
    if (!player) return true;
    if (reference.id >= world.slots.size() || !world.slots[reference.id].occupied) return false;
    destroy_entity(player->transform);
    destroy_entity(reference);
    return true;
}

void place_opponent(Client_Opponent* opponent, f64 tick) {
    Player_1st_Person* player = get_entity(opponent->player);
    Transform* transform = player ? get_entity(player->transform) : nullptr;
    if (!transform) return;
    // States before the tick are dropped first; opponent_pose_at then works from what remains.
    drop_opponent_states_before(&opponent->states, tick);
    Opponent_Pose pose;
    if (!opponent_pose_at(opponent->states, tick, &pose)) return;  // none yet: it stands where it spawned
    Quaternion yaw_rotation = quaternion_from_axis_angle({0, 1, 0}, pose.yaw);
    transform->position = pose.position;
    transform->rotation = yaw_rotation;
    player->yaw = pose.yaw;
    player->pitch = pose.pitch;
    // The view direction is +Z turned by the pitch about X, then by the yaw about Y.
    player->direction = rotate(yaw_rotation * quaternion_from_axis_angle({1, 0, 0}, pose.pitch), {0, 0, 1});
    player->velocity = pose.velocity;
    player->external_velocity = pose.external_velocity;  // a push this client's snowball gave it is the server's to tell
    // Placed for the frame: nothing left to blend between ticks.
    player->interpolation_frame = {transform->position, player->direction, player->velocity};
}

// False while the opponent's player is still in the creation queue.
bool remove_opponent(Client_World* client_world, u16 player_id) {
    auto found = client_world->opponents_by_id.find(player_id);
    if (found == client_world->opponents_by_id.end()) return true;
    // A player still queued leaves the entry in place; the caller keeps the id and retries later.
    if (!destroy_player(found->second.player)) return false;
    client_world->opponents_by_id.erase(found);
    // Its baseline goes as well, so no packed state stays held under that id.
    client_world->opponent_baselines.erase(player_id);
    log_in_section(LOG_SECTION_NETWORK, NONE, "Opponent % left", player_id);
    return true;
}

void apply_snowball_state(const Net_Message_Snowball_State& state) {
    Entity_Reference<Snow_Ball> reference;
    // A known snowball stops waiting for authorization on any state, but takes the state only when
    // its tick is newer than the one it holds.
    if (find_snowball_id(state.snowball_id, &reference)) {
        if (Snow_Ball* snowball = get_entity(reference)) {
            snowball->is_pending_server_authorization = false;
            if (snowball->authorized_state.tick < state.tick) {
                snowball->authorized_state = state;
                snowball->is_state_reconciled = false;
            }
        }
        return;
    }
    // The id holds the thrower in its upper 16 bits and the thrower's own number in the lower 16:
    // 0x00030007 is snowball 7 of player 3.
    u16 thrower = u16(state.snowball_id >> 16);
    if (local_client_state && thrower == local_client_state->player_id) return;  // the own snowball is gone
    auto created = create_snow_ball(thrower, u16(state.snowball_id & 0xFFFF), state.spawn_position, state.spawn_velocity);
    // Registered so that the next state with this id updates this snowball instead of making
    // another.
    register_snowball_id(state.snowball_id, created);
}

void take_opponent_states(Client_World* client_world, const Net_Message_Opponent_States& message) {
    // Reads into the reused read_opponents vector, against the baselines held so far.
    Opponent_States_Reading reading = read_opponent_states(message, &client_world->opponent_baselines, &client_world->read_opponents);
    if (reading == Opponent_States_Reading::Malformed) {
        log_in_section(LOG_SECTION_NETWORK, WARNING, "Dropped a malformed message of opponent states.");
        return;
    }
    // Every opponent read is filed at the message's tick, even when the message is incomplete.
    for (const Read_Opponent& read : client_world->read_opponents)
        update_opponent(client_world, unpack_opponent(read.state, read.player_id, message.tick));
    // Only a message taken in whole may be a baseline: the server's next changes are written against it.
    if (reading == Opponent_States_Reading::Incomplete) {
        client_world->opponent_states_incomplete += 1;
        return;
    }
    // Only a message taken in whole is acknowledged; the own record gets a copy of the newest
    // sequence and the before field, flagged as present.
    acknowledge_opponent_states(&client_world->acknowledgement, message.sequence);
    if (Player_Network_State_Client* own = local_client_state) {
        own->has_opponent_acknowledgement = true;
        own->opponents_acknowledged = client_world->acknowledgement.newest;
        own->opponents_acknowledged_before = client_world->acknowledgement.before;
    }
}

void lose_connection(Client_World* client_world, const Client_Event& event) {
    client_world->connection_lost = true;
    client_world->lost_after_connecting = event.was_connected;
    client_world->disconnect_reason = event.disconnect_reason;
}

}  // namespace

void apply_client_message(Client_Session* session, Client_World* client_world, const Net_Message& message, const Client_Clock& clock,
                          u64 received_ns) {
    if (client_world->connection_lost) return;  // what still comes belongs to a connection being ended
    // The server's corrections add up in the own record's s16 until take_client_tick_adjustment
    // takes them and sets it to zero.
    if (local_client_state) local_client_state->tick_adjustment = s16(local_client_state->tick_adjustment + message.adjust_tick);
    // The own states and the opponents' come on the same channel each tick: both
    // tell how the link delays and scatters them.
    f64 arrival = seconds_of(received_ns ? received_ns : clock_now_ns());
    // Own and opponent states, single or batched, are noted on the playback clock at their
    // packet's arrival time; a received_ns of 0 stands for now.
    if (message.type == Net_Message_Type::Player_State || message.type == Net_Message_Type::Opponent_State)
        note_state_arrival(&client_world->playback, message.player_state.tick, arrival);
    if (message.type == Net_Message_Type::Opponent_States) note_state_arrival(&client_world->playback, message.opponent_states.tick, arrival);
    switch (message.type) {
        case Net_Message_Type::Game_Connect: connect_own_player(session, client_world, message.game_connect, clock); break;
        case Net_Message_Type::Player_State:
            if (local_client_state) {
                // Checked before the state is buffered, so a far-off clock is set anew from this
                // newest tick.
                keep_clock_within_reach(clock, message.player_state.tick);
                std::lock_guard<std::mutex> guard(local_client_state->state_buffer_mutex);
                local_client_state->state_buffer.push_back(message.player_state);
            }
            break;
        case Net_Message_Type::Opponent_Spawn: spawn_opponent(client_world, message.opponent_spawn); break;
        case Net_Message_Type::Opponent_State: update_opponent(client_world, message.player_state); break;
        case Net_Message_Type::Opponent_States: take_opponent_states(client_world, message.opponent_states); break;
        case Net_Message_Type::Snowball_State: apply_snowball_state(message.snowball_state); break;
        case Net_Message_Type::Snowball_Hit_Player: {
            const Net_Message_Snowball_Hit_Player& hit = message.snowball_hit_player;
            // Only a hit by this client's own throw stamps the game time that the reticle's flash
            // reads.
            if (local_client_state && hit.throw_player_id == local_client_state->player_id) local_client_state->last_snowball_hit = clock.game_time;
            count_roster_hit(&client_world->roster, hit.throw_player_id, hit.thrower_hits_scored, hit.hit_player_id, hit.hit_hits_taken);
            add_hit_line(&client_world->roster, hit.throw_player_id, hit.hit_player_id, clock.game_time);
            break;
        }
        case Net_Message_Type::Snowball_Thrown: {
            const Net_Message_Snowball_Thrown& thrown = message.snowball_thrown;
            create_snow_ball(u16(thrown.snowball_id >> 16), u16(thrown.snowball_id & 0xFFFF), thrown.position, thrown.velocity);
            break;
        }
        case Net_Message_Type::Opponent_Leave:
            // The roster drops the player at once; the entity may have to wait in pending_leaves
            // until it has been placed.
            remove_roster_player(&client_world->roster, message.opponent_leave.player_id);
            if (!remove_opponent(client_world, message.opponent_leave.player_id))
                client_world->pending_leaves.push_back(message.opponent_leave.player_id);
            break;
        case Net_Message_Type::Player_Name: name_player(client_world, message.player_name); break;
        case Net_Message_Type::Player_Name_Refused: refuse_own_name(message.player_name_refused); break;
        case Net_Message_Type::Player_Score: score_player(client_world, message.player_score); break;
        default: break;
    }
}

void apply_client_events(Client_Session* session, Client_World* client_world, const Client_Clock& clock) {
    std::vector<u16> leaves;
    // Swapped out first, so ids that fail again go onto a fresh list for the next frame instead of
    // being retried within this loop.
    leaves.swap(client_world->pending_leaves);
    for (u16 id : leaves)
        if (!remove_opponent(client_world, id)) client_world->pending_leaves.push_back(id);
    for (const Client_Event& event : session->events.take_all()) {
        if (event.kind == Client_Event_Kind::Connection_Lost) lose_connection(client_world, event);
        else apply_client_message(session, client_world, event.message, clock, event.received_ns);
    }
    // Placed after all events, so states received just now count for this frame.
    place_opponents(client_world, clock_now_ns());
}

void place_opponents(Client_World* client_world, u64 now_ns) {
    advance_playback_clock(&client_world->playback, seconds_of(now_ns));
    // Until the playback clock has started, opponents stay where they are.
    if (!client_world->playback.started) return;
    f64 tick = playback_tick(client_world->playback);
    for (auto& [id, opponent] : client_world->opponents_by_id) place_opponent(&opponent, tick);
}

s64 take_client_tick_adjustment() {
    if (!local_client_state) return 0;
    s64 adjustment = local_client_state->tick_adjustment;
    local_client_state->tick_adjustment = 0;
    return adjustment;
}

void clear_client_world(Client_Session* session, Client_World* client_world) {
    // Players made this frame are not yet placed; a connection is only ever
    // cleared seconds after its last player came, so none is left behind.
    if (!destroy_player(client_world->own_player)) log_in_section(LOG_SECTION_NETWORK, WARNING, "The own player was not yet placed; it stays.");
    for (auto& [id, opponent] : client_world->opponents_by_id)
        if (!destroy_player(opponent.player)) log_in_section(LOG_SECTION_NETWORK, WARNING, "Opponent % was not yet placed; it stays.", id);
    forget_snowball_ids();
    if (local_client_state == &session->own_record) local_client_state = nullptr;
    // Events still queued are discarded, so none of them reaches the fresh world.
    session->events.take_all();
    *client_world = {};
}

// Destroys no entity, unlike clear_client_world: it drops the opponent records, the retry list and
// the playback clock, and leaves connection_lost, the roster and the rest as they are.
void release_client_world(Client_Session* session, Client_World* client_world) {
    session->events.take_all();
    client_world->opponents_by_id.clear();
    client_world->pending_leaves.clear();
    client_world->playback = {};
    if (local_client_state == &session->own_record) local_client_state = nullptr;
}
