#include "game/player.h"

#include <cmath>

#include "core/log.h"
#include "core/tick.h"
#include "core/screen_messages.h"
#include "assets/asset_registry.h"
#include "audio/audio_device.h"
#include "audio/audio_effects.h"
#include "audio/opus_playback.h"
#include "core/assert.h"
#include "core/random.h"
#include "core/strings.h"
#include "entity/brush_raycast.h"
#include "game/snowball.h"
#include "render/camera_math.h"
#include "render/draw_requests.h"

Player_Game_State player_game;

namespace {

constexpr Color DEBUG_LINE_COLOR = {1, 1, 1, 1};

void player_debug_line(std::string_view text, Call_Site where) { debug_message(text, DEBUG_LINE_COLOR, location_of(where)); }

std::string describe(Vector3 v) { return format("(%, %, %)", v.x, v.y, v.z); }

// The own player's debug lines, a call site each, from what its last tick reported.
void draw_player_hud_lines(const Player_Hud& hud) {
    if (hud.has_input_history) player_debug_line(format("Input history length: %", hud.input_history_length), QM_HERE);
    if (hud.near_floor) player_debug_line("Near floor", QM_HERE);
    player_debug_line(format("Player velocity: %", describe(hud.velocity)), QM_HERE);
    player_debug_line(format("Player movement: %", describe(hud.movement)), QM_HERE);
    player_debug_line(format("Player input: %", u32(hud.input_flags)), QM_HERE);
    player_debug_line(format("Entity count: %", world.slots.size()), QM_HERE);
    player_debug_line(format("Player position: %", describe(hud.position)), QM_HERE);
    player_debug_line(format("Player pitch: % yaw %", hud.pitch, hud.yaw), QM_HERE);
}

Entity_Reference<Player_1st_Person> create_player(Vector3 spawn_position) {
    auto transform_reference = create_entity<Transform>();
    get_entity(transform_reference)->position = spawn_position;
    auto reference = create_entity<Player_1st_Person>();
    get_entity(reference)->transform = transform_reference;
    player_game.respawn_position = spawn_position;
    return reference;
}

void load_player_sounds() {
    Player_Sounds& sounds = player_game.sounds;
    for (int i = 0; i < 5; i += 1) sounds.footsteps[i] = load_audio_clip(format("audio/footsteps/snow/0%.opus", i + 1));
    sounds.throws[0] = load_audio_clip("audio/throw/throw_01.opus");
    sounds.throws[1] = load_audio_clip("audio/throw/throw_02.opus");
}

bool within(f32 a, f32 b, f32 tolerance) { return std::fabs(a - b) < tolerance; }
bool within(Vector3 a, Vector3 b, f32 tolerance) { return within(a.x, b.x, tolerance) && within(a.y, b.y, tolerance) && within(a.z, b.z, tolerance); }
bool within(Quaternion a, Quaternion b, f32 tolerance) {
    return within(a.x, b.x, tolerance) && within(a.y, b.y, tolerance) && within(a.z, b.z, tolerance) && within(a.w, b.w, tolerance);
}

// Every other player's server record: the clients a server event goes to.
template <typename Send>
void for_each_other_server_record(const Player_Network_State_Server* except, Send send) {
    for (auto reference : live_players()) {
        Player_1st_Person* other = get_entity(reference);
        if (other && other->server_state && other->server_state != except) send(other->server_state);
    }
}

// A fallen player goes back to its own spawn point, the same on the server and on
// its client; a player placed in the level, with no network record, to the last
// made player's.
Vector3 respawn_position_of(const Player_1st_Person& player) {
    if (player.server_state) return player.server_state->spawn_position;
    if (player.client_state) return player.client_state->spawn_position;
    return player_game.respawn_position;
}

// Moves the player by `move` through the brushes the way walking meets them: the
// point 0.1 above the feet stops a little short of the first face it would enter
// and slides along that face with the rest of the move, so no speed, knock-back
// or fall carries it through a brush. The knock-back loses its part into the face.
void move_through_brushes(Vector3* position, Vector3 move, Vector3* external_velocity) {
    constexpr f32 SKIN = 0.01f;  // kept between the point and a face it stopped at
    for (int pass = 0; pass < 3; pass += 1) {
        f32 distance = length(move);
        if (!(distance > 0)) return;
        Vector3 direction = move * (1 / distance);
        Raycast_Hits hits = raycast_brushes({*position + Vector3{0, 0.1f, 0}, direction}, distance + SKIN);
        const Raycast_Result* first = nullptr;
        for (const Raycast_Result& hit : hits.results) {
            // Stored normals point into the solid: a face the ray leaves through is not in its way.
            if (dot(hit.normal, direction) <= 0) continue;
            if (!first || hit.distance_along_ray < first->distance_along_ray) first = &hit;
        }
        if (!first) {
            *position += move;
            return;
        }
        Vector3 n = first->normal;
        f32 approach = dot(n, direction);
        f32 allowed = clamp(first->distance_along_ray - SKIN / approach, 0, distance);
        *position += direction * allowed;
        Vector3 rest = direction * (distance - allowed);
        move = rest - n * dot(rest, n);
        f32 into = dot(*external_velocity, n);
        if (into > 0) *external_velocity -= n * into;
    }
    // What is left after three faces (a corner) is not moved.
}

// Keeps every wall PLAYER_WALL_RADIUS from the player's axis: rays in eight
// horizontal directions, at the height where the player meets brushes and at the
// eye, find the walls within reach, and the player steps back from each one it is
// too near, losing the velocity into it. A face that a ray in any direction would
// find within the radius lies within radius / cos(22.5°) along the nearest of the
// eight, so none is missed; the step is measured square to the face.
void keep_clear_of_walls(Vector3* position, Vector3* velocity) {
    constexpr f32 DIAGONAL = 0.70710678f;
    constexpr Vector3 DIRECTIONS[8] = {{0, 0, 1}, {DIAGONAL, 0, DIAGONAL}, {1, 0, 0}, {DIAGONAL, 0, -DIAGONAL},
                                       {0, 0, -1}, {-DIAGONAL, 0, -DIAGONAL}, {-1, 0, 0}, {-DIAGONAL, 0, DIAGONAL}};
    constexpr f32 HEIGHTS[2] = {0.1f, PLAYER_EYE_HEIGHT};
    constexpr f32 REACH = PLAYER_WALL_RADIUS / 0.92387953f + 0.01f;
    constexpr f32 WALL_STEEPNESS = 0.7f;  // faces whose normal leans less than this off level are floors or ceilings
    Vector3 p = *position;
    AABB around{{p.x - REACH, p.y + HEIGHTS[0] - 0.01f, p.z - REACH}, {p.x + REACH, p.y + HEIGHTS[1] + 0.01f, p.z + REACH}};
    thread_local Brush_Selection near;
    if (!select_brushes(around, &near)) return;
    struct Wall {
        Vector3 point, normal;  // a point of the face; its level normal, into the solid
    };
    Wall walls[16];
    int count = 0;
    for (f32 height : HEIGHTS)
        for (Vector3 direction : DIRECTIONS) {
            Raycast_Hits hits = raycast_selected_brushes(near, {p + Vector3{0, height, 0}, direction}, REACH);
            const Raycast_Result* first = nullptr;
            for (const Raycast_Result& hit : hits.results) {
                if (dot(hit.normal, direction) <= 0 || std::fabs(hit.normal.y) > WALL_STEEPNESS) continue;
                if (!first || hit.distance_along_ray < first->distance_along_ray) first = &hit;
            }
            if (first) walls[count++] = {first->position, normalize(Vector3{first->normal.x, 0, first->normal.z})};
        }
    for (int i = 0; i < count; i += 1) {
        Vector3 n = walls[i].normal;
        f32 gap = dot(walls[i].point - *position, n);
        if (gap >= PLAYER_WALL_RADIUS) continue;
        *position -= n * (PLAYER_WALL_RADIUS - gap);
        f32 into = dot(*velocity, n);
        if (into > 0) *velocity -= n * into;
    }
}

// The input this tick runs on: the server takes the client's input filed for this
// tick (or the last one, without its throw); a client samples its own keys and mouse.
Player_Input choose_input(Player_1st_Person* player) {
    if (instance_is_server) {
        if (player->is_controlled_by_this_instance) assertion_failed("Server can not control any instance now... sorry :/", QM_HERE);
        Player_Network_State_Server* record = player->server_state;
        if (!record) return {};  // a player placed in the level stands still
        std::vector<Player_Input>& buffer = record->input_buffer;
        s64 found = -1;
        for (size_t i = 0; i < buffer.size(); i += 1)
            if (buffer[i].tick == current_tick) found = s64(i);
        Player_Input input = record->last_player_input;
        if (found >= 0) {
            input = buffer[size_t(found)];
            buffer[size_t(found)] = buffer.back();
            buffer.pop_back();
            record->last_player_input_tick = current_tick;
        }
        // A tick without an input of its own runs on the last one, but a throw is
        // the press of one tick: reused, it would throw again every spacing.
        record->last_player_input = input;
        record->last_player_input.flags = u8(record->last_player_input.flags & ~Player_Input_Throw);
        if (record->late_throw) {
            input.flags |= Player_Input_Throw;
            record->late_throw = false;
        }
        input.delta_view = input.delta_view + record->late_delta_view;
        record->late_delta_view = {};
        return input;
    }
    Player_Network_State_Client* record = player->client_state;
    if (!player->is_controlled_by_this_instance) return record ? record->last_authorized_player_input : Player_Input{};

    Player_Input input = sample_player_input(current_tick);
    if (!record) return input;
    player_game.hud.has_input_history = true;
    player_game.hud.input_history_length = record->input_history.size();
    // Every tick, with the inputs of the ticks before: the messages go unreliably,
    // and the next one makes up for a lost one.
    Net_Message message;
    message.type = Net_Message_Type::Player_Input;
    message.player_input.tick = current_tick;
    message.player_input.input = input;
    Net_Message_Player_Input& sent = message.player_input;
    for (u32 i = 0; i < EARLIER_INPUT_COUNT && current_tick > i + 1; i += 1) {
        const Input_History_Entry* earlier = nullptr;
        for (const Input_History_Entry& entry : record->input_history)
            if (entry.tick == current_tick - 1 - i) earlier = &entry;
        if (!earlier) break;  // a tick skipped after a slow frame, or already confirmed
        sent.earlier_flags[i] = earlier->input.flags;
        sent.earlier_delta_view[i] = earlier->input.delta_view;
        sent.earlier_count = u8(i + 1);
    }
    sent.has_acknowledgement = record->has_opponent_acknowledgement ? 1 : 0;
    sent.opponents_acknowledged = record->opponents_acknowledged;
    sent.opponents_acknowledged_before = record->opponents_acknowledged_before;
    client_enqueue_message(message);
    player->last_input_update = current_tick;
    record->last_player_input = input;
    record->input_history.push_back({current_tick, input});
    return input;
}

// Spawns a snowball from the player's right shoulder along its view, registers its
// id, plays the throw on clients, and on the server tells every other client.
void throw_snowball(Player_1st_Person* player, const Transform& transform) {
    u16 player_id = player_network_id(*player);
    log_message("Player % is throwing snowball!", player_id);
    player->last_throw_tick = current_tick;
    Vector3 direction = player->direction;
    Vector3 right{-direction.z, 0, direction.x};
    Vector3 spawn = transform.position + Vector3{0, 1.5f, 0} + right * 0.25f;
    Vector3 velocity = normalize(direction * 1.5f + Vector3{0, 0.1f, 0}) * 25.0f;

    if (!instance_is_server) {
        f32 r = random_uniform(0, 1);
        Generic_Asset clip = player_game.sounds.throws[std::floor(2 * r) == 1 ? 1 : 0];
        f32 pitch = clamp(0.8f + 0.7f * random_uniform(0, 1), 0.8f, 1.5f);
        play_sound_3d(clip, spawn + direction * 0.25f, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, pitch);
    }

    u16 counter = player->last_snowball_id;
    auto snowball = create_snow_ball(player_id, counter, spawn, velocity);
    u32 snowball_id = (u32(player_id) << 16) | counter;
    register_snowball_id(snowball_id, snowball);
    player->last_snowball_id = u16(counter + 1);

    if (instance_is_server) {
        Net_Message message;
        message.type = Net_Message_Type::Snowball_Thrown;
        message.snowball_thrown = {current_tick, snowball_id, spawn, velocity};
        for_each_other_server_record(player->server_state, [&](Player_Network_State_Server* record) { server_enqueue_message(record, message); });
    }
}

// Sends the player's state to its own client when it changed or at least every
// 21st tick. The other clients hear of it through the network's opponent relay.
void publish_state(Player_1st_Person* player, const Transform& transform, const Player_Input& input) {
    Player_Network_State_Server* record = player->server_state;
    Net_Message_Player_State state;
    state.tick = current_tick;
    state.player_id = record->player_id;
    state.position = transform.position;
    state.rotation = transform.rotation;
    state.direction = player->direction;
    state.velocity = player->velocity;
    state.external_velocity = player->external_velocity;
    state.yaw = player->yaw;
    state.pitch = player->pitch;
    state.input = input;
    const Net_Message_Player_State& last = record->last_state;
    bool unchanged = within(state.position, last.position, 0.001f) && within(state.rotation, last.rotation, 0.001f) &&
                     within(state.direction, last.direction, 0.001f) && within(state.velocity, last.velocity, 0.001f) &&
                     within(state.external_velocity, last.external_velocity, 0.001f) && within(state.yaw, last.yaw, 0.001f) &&
                     within(state.pitch, last.pitch, 0.001f);
    if (current_tick - player->last_state_update <= 20 && unchanged) return;
    Net_Message message;
    message.type = Net_Message_Type::Player_State;
    message.player_state = state;
    server_enqueue_message(record, message);
    record->last_state = state;
    player->last_state_update = current_tick;
}

}  // namespace

const std::vector<Entity_Reference<Player_1st_Person>>& live_players() {
    static std::vector<Entity_Reference<Player_1st_Person>> players;
    static u64 version = ~u64(0);
    if (version != world.version) {
        players = entities_of_type<Player_1st_Person>();
        version = world.version;
    }
    return players;
}

u16 player_network_id(const Player_1st_Person& player) {
    if (instance_is_server) return player.server_state ? player.server_state->player_id : 0;
    return player.client_state ? player.client_state->player_id : 0;
}

Entity_Reference<Player_1st_Person> create_player_1st_person(Vector3 spawn_position, Player_Network_State_Server* server_state) {
    auto reference = create_player(spawn_position);
    if (server_state) server_state->spawn_position = spawn_position;
    get_entity(reference)->server_state = server_state;
    return reference;
}

Entity_Reference<Player_1st_Person> create_player_1st_person(Vector3 spawn_position, Player_Network_State_Client* client_state) {
    auto reference = create_player(spawn_position);
    if (client_state) client_state->spawn_position = spawn_position;
    get_entity(reference)->client_state = client_state;
    load_player_sounds();
    return reference;
}

Player_Input sample_player_input(u64 tick) {
    Player_Input result;
    result.tick = tick;
    const u64* key = input.keyboard.key;
    u8 flags = 0;
    if (key['W'] & Pressed) flags |= Player_Input_Forward;
    if (key['S'] & Pressed) flags |= Player_Input_Back;
    if (key['A'] & Pressed) flags |= Player_Input_Left;
    if (key['D'] & Pressed) flags |= Player_Input_Right;
    if (key[Key_Space] == (Pressed | This_Frame)) flags |= Player_Input_Jump;
    if (input.mouse.buttons[0] == (Pressed | This_Frame)) flags |= Player_Input_Throw;
    result.flags = flags;
    Vector2 delta = input.mouse.delta;
    result.delta_view.x = delta.y * 50000.0f * TICK_SECONDS;
    result.delta_view.y = -delta.x * 50000.0f * TICK_SECONDS;
    return result;
}

Player_Hud simulate_player_1st_person(Player_1st_Person* player, Transform* transform, const Player_Input& input) {
    constexpr f32 dt = TICK_SECONDS;
    auto flag = [&](u8 f) { return (input.flags & f) ? 1.0f : 0.0f; };
    player->movement = {flag(Player_Input_Left) - flag(Player_Input_Right), 0, flag(Player_Input_Forward) - flag(Player_Input_Back)};
    player->yaw += input.delta_view.y;
    player->pitch = clamp(player->pitch + input.delta_view.x, -60, 80);
    Quaternion yaw_rotation = quaternion_from_axis_angle({0, 1, 0}, player->yaw);
    Quaternion pitch_rotation = quaternion_from_axis_angle({1, 0, 0}, player->pitch);
    Vector3& position = transform->position;

    // Floor probe: a downward-facing (inward) top face within 0.3 of the feet.
    bool grounded = false;
    Vector3 floor_point, floor_normal;
    {
        Raycast_Hits hits = raycast_brushes({position + Vector3{0, 0.1f, 0}, {0, -1, 0}}, 0.5f);
        f32 best = INFINITY;
        for (const Raycast_Result& hit : hits.results) {
            f32 gap = std::fabs(hit.position.y - position.y);
            if (hit.normal.y <= -0.1f && gap < 0.3f && gap < best) {
                best = gap;
                grounded = true;
                floor_point = hit.position;
                floor_normal = hit.normal;
            }
        }
    }
    player->is_near_floor = grounded;
    f32 control = grounded ? 1.0f : 0.2f;

    Vector3 wish = rotate(yaw_rotation, player->movement);
    if (grounded) {
        f32 n2 = dot(floor_normal, floor_normal);
        if (n2 < 0.0001f) wish = {};
        else wish -= floor_normal * (dot(floor_normal, wish) / n2);
    }

    Vector3 v = player->velocity;
    f32 damping = grounded ? -0.3f : -0.03f;
    Vector3 accelerated = {v.x + damping * v.x + wish.x * dt * 200 * control, v.y + damping * v.y + wish.y * dt * 200 * control,
                           v.z + damping * v.z + wish.z * dt * 200 * control};
    f32 speed = length(accelerated);
    Vector3& velocity = player->velocity;
    if (speed > 0) {
        f32 limited = std::fmin(speed, player->max_speed);
        velocity.x = accelerated.x / speed * limited;
        velocity.z = accelerated.z / speed * limited;
    } else {
        velocity.x = 0;
        velocity.z = 0;
    }
    velocity.y = v.y - PLAYER_GRAVITY_STEP;

    if (grounded) {
        if (input.flags & Player_Input_Jump) {
            velocity.y = 8;
            position.y += 0.2f;
        } else {
            position = floor_point + Vector3{0, 0.1f, 0};
        }
        velocity.y = std::fmax(velocity.y, 0.0f);
    }

    // Wall probe: take away the velocity into the nearest close wall and push back by half.
    {
        Raycast_Hits hits = raycast_brushes({position + Vector3{0, 0.1f, 0}, normalize(velocity)}, 0.5f);
        const Raycast_Result* nearest = nullptr;
        for (const Raycast_Result& hit : hits.results)
            if (hit.distance_along_ray < 0.2f && (!nearest || hit.distance_along_ray < nearest->distance_along_ray)) nearest = &hit;
        if (nearest) {
            Vector3 n = nearest->normal;
            f32 push = 0.5f * length({velocity.x * n.x, velocity.y * n.y, velocity.z * n.z});
            velocity.x = (1 - std::fabs(n.x)) * velocity.x - n.x * push;
            velocity.y = (1 - std::fabs(n.y)) * velocity.y - n.y * push;
            velocity.z = (1 - std::fabs(n.z)) * velocity.z - n.z * push;
        }
    }

    move_through_brushes(&position, velocity * dt + player->external_velocity * dt, &player->external_velocity);
    keep_clear_of_walls(&position, &velocity);
    player->external_velocity -= player->external_velocity * 0.05f;
    transform->rotation = yaw_rotation;
    if (grounded) position.y = std::fmax(position.y, floor_point.y);
    if (position.y < -70) {
        position = respawn_position_of(*player);
        velocity = {};
    }
    player->direction = rotate(yaw_rotation * pitch_rotation, {0, 0, 1});

    Player_Hud hud;
    hud.near_floor = grounded;
    hud.velocity = velocity;
    hud.movement = player->movement;
    hud.input_flags = input.flags;
    hud.position = position;
    hud.pitch = player->pitch;
    hud.yaw = player->yaw;
    return hud;
}

void reconcile_player_1st_person(Player_1st_Person* player, Transform* transform) {
    Player_Network_State_Client* record = player->client_state;
    if (!record) return;
    std::lock_guard<std::mutex> guard(record->state_buffer_mutex);
    if (!record->state_buffer.empty()) {
        record->last_state = record->state_buffer.back();
        const Net_Message_Player_State& state = record->last_state;
        u64 from_tick = state.tick;
        std::vector<Input_History_Entry>& history = record->input_history;
        for (size_t i = 0; i < history.size();) {
            if (history[i].tick < from_tick) {
                history[i] = history.back();
                history.pop_back();
            } else {
                i += 1;
            }
        }
        Player_1st_Person copy = *player;
        Transform copy_transform = *transform;
        copy_transform.position = state.position;
        copy_transform.rotation = state.rotation;
        copy.direction = state.direction;
        copy.velocity = state.velocity;
        copy.external_velocity = state.external_velocity;
        copy.yaw = state.yaw;
        copy.pitch = state.pitch;
        // A tick without an entry (skipped after a very slow frame) runs on the
        // input before it, as the server runs a tick no input arrived for.
        Player_Input input;
        for (const Input_History_Entry& entry : history)
            if (entry.tick == from_tick) input = entry.input;
        for (u64 t = from_tick + 1; t <= current_tick; t += 1) {
            for (const Input_History_Entry& entry : history)
                if (entry.tick == t) input = entry.input;
            simulate_player_1st_person(&copy, &copy_transform, input);
        }
        bool same = within(copy_transform.position, transform->position, 0.001f) && within(copy.yaw, player->yaw, 0.001f) &&
                    within(copy.pitch, player->pitch, 0.001f) && within(copy.velocity, player->velocity, 0.001f) &&
                    within(copy.external_velocity, player->external_velocity, 0.001f);
        if (!same) {
            // Drawn, the player stays where it was and moves over to the server's
            // place in the frames to come.
            Vector3 moved = copy_transform.position - transform->position;
            *player = copy;
            transform->position = copy_transform.position;
            transform->rotation = copy_transform.rotation;
            player->interpolation_frame.position += moved;
            add_visual_correction(&record->correction, moved, f64(current_tick + 1));
            log_message("Reconciled %!", current_tick);
        }
    }
    std::vector<Net_Message_Player_State>().swap(record->state_buffer);
}

void update_player_1st_person(Player_1st_Person* player, Transform* transform, const std::vector<Input_Event>& events) {
    capture_cursor_on_focus(events);
    // A client's opponent is placed each frame from the server's states (net/client_world.cpp).
    if (!instance_is_server && player->client_state && !player->is_controlled_by_this_instance) return;
    player->interpolation_frame = {transform->position, player->direction, player->velocity};
    Player_Input input = choose_input(player);
    Player_Hud hud = simulate_player_1st_person(player, transform, input);
    if (player->is_controlled_by_this_instance) {
        hud.has_input_history = player_game.hud.has_input_history;
        hud.input_history_length = player_game.hud.input_history_length;
        player_game.hud = hud;
    }

    bool may_throw = instance_is_server || player->is_controlled_by_this_instance;
    if ((input.flags & Player_Input_Throw) && may_throw && current_tick - player->last_throw_tick > PLAYER_THROW_SPACING)
        throw_snowball(player, *transform);

    if (instance_is_server && player->server_state) publish_state(player, *transform, input);
    if (!instance_is_server && player->is_controlled_by_this_instance) reconcile_player_1st_person(player, transform);
}

void reset_spawn_positions() { player_game.spawn_positions.clear(); }

Vector3 get_spawn_position() {
    std::vector<Vector3>& list = player_game.spawn_positions;
    if (list.empty())
        for (auto reference : entities_of_type<Player_Spawn_Point>())
            if (const Transform* t = get_entity(get_entity(reference)->transform)) list.push_back(t->position);
    if (list.empty()) {
        if (!player_game.fallback_spawn_logged) log_message("No spawn point in the level; players start at %", describe(FALLBACK_SPAWN_POSITION));
        player_game.fallback_spawn_logged = true;
        return FALLBACK_SPAWN_POSITION;
    }
    f32 r = random_uniform(0, 1);
    size_t index = std::min(size_t(std::floor(r * f32(list.size()))), list.size() - 1);
    std::string listed;
    for (Vector3 p : list) listed += describe(p) + " ";
    log_message("position index % from %", index, listed);
    return list[index];
}

s32 pick_footstep_clip(Player_Sounds* sounds) {
    s32 pick = 0;
    do {
        pick = s32(std::fmin(5.0f, 5.0f * random_uniform(0, 1)));
        if (pick == 5) pick = 0;  // 5 plays the first clip, as 0 does
    } while (pick == sounds->last_footstep_picks[0] || pick == sounds->last_footstep_picks[1]);
    sounds->last_footstep_picks[1] = sounds->last_footstep_picks[0];
    sounds->last_footstep_picks[0] = pick;
    return pick;
}

void update_player_camera(Player_1st_Person* player, Transform* transform, f32 alpha, Vector2 view_size, f32 now) {
    draw_player_hud_lines(player_game.hud);
    const Player_Interpolation_Frame& from = player->interpolation_frame;
    // The tick drawn: the ticks already run end at current_tick, alpha of the next is to come.
    player->drawn_offset = player->client_state ? correction_offset_at(player->client_state->correction, f64(current_tick) + alpha) : Vector3{};
    Vector3 position = lerp(from.position, transform->position, alpha) + player->drawn_offset;
    Vector3 direction = lerp(from.direction, player->direction, alpha);
    f32 speed = length(lerp(from.velocity, player->velocity, alpha));
    f32 bob = std::sin(now * 10 * 1.75f);

    Player_Sounds& sounds = player_game.sounds;
    if (player->is_near_floor) {
        f32 effort = clamp(speed / (0.5f * player->max_speed), 0, 1);
        if (effort > 0.2f && now - sounds.last_footstep_time > 2 - 1.62f * effort) {
            Vector3 side = rotate(transform->rotation, {1, 0, 0}) * 0.5f;
            bool right = sounds.stepped ? !sounds.last_step_was_right : true;
            Vector3 at = right ? transform->position + side : transform->position - side;
            if (!instance_is_server) {
                s32 pick = pick_footstep_clip(&sounds);
                f32 pitch = clamp(0.9f + 0.8f * random_uniform(0, 1), 0.9f, 1.7f);
                play_sound_3d(sounds.footsteps[pick], at, 5, 1, AUDIO_CHANNEL_FOOTSTEPS, pitch);
            }
            sounds.stepped = true;
            sounds.last_step_was_right = right;
            sounds.last_footstep_time = now;
        }
    }

    f32 last_hit = player->client_state ? player->client_state->last_snowball_hit : -1000.0f;
    f32 a = 1 - 0.8f * clamp(2 * (now - last_hit), 0, 1);
    Vector2 center{view_size.x / 2, view_size.y / 2};
    draw_screen_sprite_centered("reticle", center, {0.65f, 0.65f}, {0.9f, 0.9f, 1, a});

    f32 head_bob = player->is_near_floor ? speed / player->max_speed * bob * 0.06f : 0;
    Vector3 eye = position + Vector3{0, PLAYER_EYE_HEIGHT + head_bob, 0};
    f32 aspect = view_size.x / view_size.y;
    Matrix4 view = look_at(eye, eye + direction, {0, 1, 0});
    Matrix4 projection = perspective(player->fov, aspect, 0.1f, 150.0f);
    set_world_camera(view, projection);
    player_game.view = {true, eye, projection * view, view_size};
    set_audio_listener(position + Vector3{0, PLAYER_EYE_HEIGHT, 0}, player->direction);
}
