#include "game/snowball.h"

#include <cmath>

#include "core/log.h"
#include "core/tick.h"
#include "assets/asset_registry.h"
#include "assets/default_assets.h"
#include "audio/audio_device.h"
#include "audio/opus_playback.h"
#include "core/random.h"
#include "entity/brush_raycast.h"
#include "game/player.h"
#include "game/network_state.h"

namespace {

// snowballs_by_id: snowball_id → snowball. Used by the main thread and a client's
// network thread, so every use holds `mutex`.
struct Snowball_Registry {
    std::mutex mutex;
    std::unordered_map<u32, Entity_Reference<Snow_Ball>> snowballs_by_id;
};
Snowball_Registry& snowball_registry = *new Snowball_Registry;

// Main thread only; bounded, since only a reporting loop takes them.
constexpr size_t KEPT_BURSTS = 1024;
std::vector<Snowball_Burst>& recent_bursts = *new std::vector<Snowball_Burst>;
std::vector<Player_Hit>& recent_hits = *new std::vector<Player_Hit>;

// Entry and exit distances of the ray through the box (entry negative when it
// starts inside); false when the ray's line misses the box or the box lies wholly behind.
bool ray_through_box(Vector3 origin, Vector3 direction, Vector3 low, Vector3 high, f32* entry, f32* exit) {
    f32 t1x = (low.x - origin.x) / direction.x, t2x = (high.x - origin.x) / direction.x;
    f32 t1y = (low.y - origin.y) / direction.y, t2y = (high.y - origin.y) / direction.y;
    f32 t1z = (low.z - origin.z) / direction.z, t2z = (high.z - origin.z) / direction.z;
    *entry = max_over_nan(max_over_nan(min_over_nan(t1x, t2x), min_over_nan(t1y, t2y)), min_over_nan(t1z, t2z));
    *exit = min_over_nan(min_over_nan(max_over_nan(t1x, t2x), max_over_nan(t1y, t2y)), max_over_nan(t1z, t2z));
    return *entry <= *exit && *exit >= 0;
}

// Distance along the path at which the snowball meets the player's box, or false.
// It meets a box it enters within `reach`, or one it is inside at the end of the
// tick; a snowball made inside a box and leaving it within the tick does not.
bool path_meets_box(Vector3 from, Vector3 direction, f32 travel, f32 reach, Vector3 low, Vector3 high, f32* distance) {
    Vector3 end = from + direction * reach;
    if (low.x > std::fmax(from.x, end.x) || high.x < std::fmin(from.x, end.x) || low.y > std::fmax(from.y, end.y) ||
        high.y < std::fmin(from.y, end.y) || low.z > std::fmax(from.z, end.z) || high.z < std::fmin(from.z, end.z))
        return false;
    f32 entry = 0, exit = 0;
    if (!ray_through_box(from, direction, low, high, &entry, &exit)) return false;
    bool enters = entry >= 0 && entry < reach;
    bool ends_inside = entry <= travel && travel <= exit;
    if (!enters && !ends_inside) return false;
    *distance = std::fmax(entry, 0.0f);
    return true;
}

// Distance along the path to the first brush surface within `reach`, or infinity.
// When the nearest face is one the path leaves through, it started inside that
// brush: distance 0.
f32 first_brush_along(Vector3 from, Vector3 direction, f32 reach) {
    f32 first = INFINITY;
    bool leaves = false;
    for (const Raycast_Result& hit : raycast_brushes({from, direction}, reach).results) {
        if (hit.distance_along_ray >= first) continue;
        first = hit.distance_along_ray;
        leaves = dot(hit.normal, direction) <= 0;  // stored normals point into the solid
    }
    return leaves ? 0.0f : first;
}

void destroy_snowball(const Snow_Ball& snowball, const std::vector<Generic_Entity_Reference>& destroy_list) {
    for (Generic_Entity_Reference reference : destroy_list) destroy_entity(reference);
    destroy_entity(snowball.transform);  // only the snowball refers to it
    // Its id goes with it, unless the id already names another snowball.
    std::lock_guard<std::mutex> guard(snowball_registry.mutex);
    auto found = snowball_registry.snowballs_by_id.find(snowball.snowball_id);
    if (found != snowball_registry.snowballs_by_id.end() && !get_entity(found->second)) snowball_registry.snowballs_by_id.erase(found);
}

}  // namespace

void register_snowball_id(u32 snowball_id, Entity_Reference<Snow_Ball> snowball) {
    std::lock_guard<std::mutex> guard(snowball_registry.mutex);
    snowball_registry.snowballs_by_id[snowball_id] = snowball;
}

bool find_snowball_id(u32 snowball_id, Entity_Reference<Snow_Ball>* snowball) {
    std::lock_guard<std::mutex> guard(snowball_registry.mutex);
    auto found = snowball_registry.snowballs_by_id.find(snowball_id);
    if (found == snowball_registry.snowballs_by_id.end()) return false;
    *snowball = found->second;
    return true;
}

void forget_snowball_ids() {
    std::lock_guard<std::mutex> guard(snowball_registry.mutex);
    snowball_registry.snowballs_by_id.clear();
}

size_t snowball_id_count() {
    std::lock_guard<std::mutex> guard(snowball_registry.mutex);
    return snowball_registry.snowballs_by_id.size();
}

Entity_Reference<Snow_Ball> create_snow_ball(u16 thrower_id, u16 counter, Vector3 position, Vector3 velocity) {
    auto transform = create_entity<Transform>();
    get_entity(transform)->position = position;
    auto reference = create_entity<Snow_Ball>();
    Snow_Ball* snowball = get_entity(reference);
    snowball->transform = transform;
    snowball->last_position = position;
    snowball->mesh = default_assets.snowball;
    snowball->thrown_by_player_id = thrower_id;
    snowball->snowball_id = (u32(thrower_id) << 16) | counter;
    snowball->spawn_position = position;
    snowball->spawn_velocity = velocity;
    snowball->velocity = velocity;
    return reference;
}

// The whole path of the tick, from the last position to the new one and on by the
// radius, is tested against brushes and players, so no speed carries a snowball
// through a surface; it bursts at the first surface it meets.
void update_snow_ball(Snow_Ball* snowball, Transform* transform, const std::vector<Generic_Entity_Reference>& destroy_list,
                      bool resimulation) {
    constexpr f32 dt = TICK_SECONDS;
    Vector3 from = transform->position;
    snowball->last_position = from;
    transform->position += snowball->velocity * dt;
    snowball->velocity.y -= SNOWBALL_GRAVITY_STEP;
    if (resimulation) return;  // it neither bursts, sounds, pushes nor sends

    Vector3 position = transform->position;
    bool destroyed = position.y < -100;
    Vector3 path = position - from;
    f32 travel = length(path);
    Vector3 direction = travel > 0 ? path * (1 / travel) : normalize(snowball->velocity);
    f32 reach = travel + SNOWBALL_RADIUS;
    f32 brush_distance = first_brush_along(from, direction, reach);
    f32 burst_distance = brush_distance;

    // A client's copy of another player's snowball pushes no one: the server's
    // states carry that push, and pushing here too would push twice.
    bool pushes = instance_is_server || (local_client_state && snowball->thrown_by_player_id == local_client_state->player_id);
    for (auto reference : live_players()) {
        Player_1st_Person* player = get_entity(reference);
        if (!player || player_network_id(*player) == snowball->thrown_by_player_id) continue;
        const Transform* body = get_entity(player->transform);
        if (!body) continue;
        Vector3 at = body->position;
        Vector3 low{at.x - 0.5f, at.y, at.z - 0.5f}, high{at.x + 0.5f, at.y + 2, at.z + 0.5f};
        f32 distance = 0;
        if (!path_meets_box(from, direction, travel, reach, low, high, &distance) || distance > brush_distance) continue;
        burst_distance = std::fmin(burst_distance, distance);
        destroyed = true;
        if (!pushes) continue;
        Vector3 push = normalize(snowball->velocity) * 20.0f + Vector3{0, 1, 0};
        player->external_velocity += push;
        // The network counts the server's hits and tells every client of each.
        if (instance_is_server) {
            if (player->server_state) {
                if (recent_hits.size() >= KEPT_BURSTS) recent_hits.erase(recent_hits.begin());
                recent_hits.push_back({current_tick, snowball->thrown_by_player_id, player->server_state->player_id});
            }
        }
    }

    if (burst_distance <= reach) {
        // The centre stops a radius short of the surface, and never behind where it started.
        transform->position = from + direction * clamp(burst_distance - SNOWBALL_RADIUS, 0, travel);
        destroyed = true;
        if (recent_bursts.size() >= KEPT_BURSTS) recent_bursts.erase(recent_bursts.begin());
        recent_bursts.push_back({snowball->snowball_id, current_tick, transform->position, direction, burst_distance < brush_distance});
    }
    if (brush_distance <= reach && brush_distance <= burst_distance) {
        f32 pitch = clamp(0.9f + 0.8f * random_uniform(0, 1), 0.9f, 1.7f);
        play_sound_3d(load_audio_clip("audio/footsteps/snow/01.opus"), transform->position, 20, 1, AUDIO_CHANNEL_FOOTSTEPS, pitch);
    }
    if (destroyed) destroy_snowball(*snowball, destroy_list);
}

std::vector<Snowball_Burst> take_snowball_bursts() {
    std::vector<Snowball_Burst> taken;
    taken.swap(recent_bursts);
    return taken;
}

std::vector<Player_Hit> take_player_hits() {
    std::vector<Player_Hit> taken;
    taken.swap(recent_hits);
    return taken;
}

void reconcile_snow_ball(Snow_Ball* snowball, Transform* transform) {
    if (snowball->is_pending_server_authorization || snowball->is_state_reconciled) return;
    Snow_Ball copy = *snowball;
    Transform copy_transform = *transform;
    copy_transform.position = snowball->authorized_state.position;
    copy.velocity = snowball->authorized_state.velocity;
    static const std::vector<Generic_Entity_Reference> nothing_to_destroy;
    for (u64 tick = snowball->authorized_state.tick; tick < current_tick; tick += 1)
        update_snow_ball(&copy, &copy_transform, nothing_to_destroy, true);
    Vector3 dp = copy_transform.position - transform->position, dv = copy.velocity - snowball->velocity;
    auto differs = [](Vector3 d) { return std::fabs(d.x) >= 0.001f || std::fabs(d.y) >= 0.001f || std::fabs(d.z) >= 0.001f; };
    if (differs(dp) || differs(dv)) {
        *snowball = copy;
        transform->position = copy_transform.position;
        transform->rotation = copy_transform.rotation;
        log_message("Reconciled snowball %!", current_tick);
    }
    snowball->is_state_reconciled = true;
}
