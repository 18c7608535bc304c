#include "game/snowball.h"

#include <cmath>

#include "app/launch_settings.h"
#include "app/log.h"
#include "app/main_loop.h"
#include "assets/asset_registry.h"
#include "assets/asset_startup.h"
#include "audio/audio_device.h"
#include "audio/opus_playback.h"
#include "core/random.h"
#include "editor/brush_raycast.h"
#include "game/player.h"
#include "net/network_state.h"

Snowball_Registry& snowball_registry = *new Snowball_Registry;

namespace {

// Entry distance of the ray into the box (negative when it starts inside); false
// when it misses.
bool ray_enters_box(Vector3 origin, Vector3 direction, Vector3 low, Vector3 high, f32* entry) {
    f32 t1x = (low.x - origin.x) / direction.x, t2x = (high.x - origin.x) / direction.x;
    f32 t1y = (low.y - origin.y) / direction.y, t2y = (high.y - origin.y) / direction.y;
    f32 t1z = (low.z - origin.z) / direction.z, t2z = (high.z - origin.z) / direction.z;
    f32 enter = max_over_nan(max_over_nan(min_over_nan(t1x, t2x), min_over_nan(t1y, t2y)), min_over_nan(t1z, t2z));
    f32 exit = min_over_nan(min_over_nan(max_over_nan(t1x, t2x), max_over_nan(t1y, t2y)), max_over_nan(t1z, t2z));
    *entry = enter;
    // A box wholly behind the ray is not in its way.
    return enter <= exit && exit >= 0;
}

void destroy_snowball(const Snow_Ball& snowball, const std::vector<Generic_Entity_Reference>& destroy_list) {
    for (Generic_Entity_Reference reference : destroy_list) destroy_entity(reference);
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

void update_snow_ball(Snow_Ball* snowball, Transform* transform, const std::vector<Generic_Entity_Reference>& destroy_list,
                      bool resimulation) {
    constexpr f32 dt = 1.0f / 64.0f;
    snowball->last_position = transform->position;
    transform->position += snowball->velocity * dt;
    snowball->velocity.y -= SNOWBALL_GRAVITY_STEP;
    Vector3 position = transform->position;
    bool destroyed = false;
    if (!resimulation && position.y < -100) destroyed = true;

    Vector3 direction = normalize(snowball->velocity);
    f32 brush_distance = INFINITY;
    for (const Raycast_Result& hit : raycast_brushes({position, direction}, 0.2f).results)
        brush_distance = std::fmin(brush_distance, hit.distance_along_ray);

    if (!resimulation) {
        for (auto reference : live_players()) {
            Player_1st_Person* player = get_entity(reference);
            if (!player || player_network_id(*player) == snowball->thrown_by_player_id) continue;
            const Transform* body = get_entity(player->transform);
            if (!body) continue;
            Vector3 at = body->position;
            Vector3 low{at.x - 0.5f, at.y, at.z - 0.5f}, high{at.x + 0.5f, at.y + 2, at.z + 0.5f};
            // A box more than 0.2 away on any axis cannot be reached within 0.2.
            if (low.x - position.x > 0.2f || position.x - high.x > 0.2f || low.y - position.y > 0.2f || position.y - high.y > 0.2f ||
                low.z - position.z > 0.2f || position.z - high.z > 0.2f)
                continue;
            f32 entry = 0;
            if (!ray_enters_box(position, direction, low, high, &entry) || !(entry < 0.2f)) continue;
            Vector3 push = direction * 20.0f + Vector3{0, 1, 0};
            player->external_velocity += push;
            destroyed = true;
            if (launch_settings.is_server) {
                Net_Message message;
                message.type = Net_Message_Type::Snowball_Hit_Player;
                message.snowball_hit_player = {current_tick, snowball->thrown_by_player_id, player_network_id(*player)};
                for (auto other : live_players())
                    if (Player_1st_Person* receiver = get_entity(other); receiver && receiver->server_state)
                        server_enqueue_message(receiver->server_state, message);
            }
        }
    }

    if (!resimulation && brush_distance < 0.2f) {
        f32 pitch = clamp(0.9f + 0.8f * random_uniform(0, 1), 0.9f, 1.7f);
        play_sound_3d(load_audio_clip("audio/footsteps/snow/01.opus"), position, 20, 1, AUDIO_CHANNEL_FOOTSTEPS, pitch);
        destroyed = true;
    }
    if (destroyed) destroy_snowball(*snowball, destroy_list);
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
