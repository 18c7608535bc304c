/*
 * Advances the game's entities once per tick and draws the game once per frame. level_tick walks
 * the world's slots in storage order and hands each occupied slot to the update for its type.
 * game_frame sets the camera of the first player this instance controls, then submits every entity
 * at the frame's alpha. leave_game clears the player's HUD and view, stops the level sounds and
 * forgets the snowball ids.
 */
#include "game/level_tick.h"

#include "core/tick.h"
#include "audio/level_sounds.h"
#include "entity/world.h"
#include "game/particle_emitter.h"
#include "game/player.h"
#include "game/snowball.h"
#include "render/draw_requests.h"

void level_tick(const std::vector<Input_Event>& events) {
    // Only the snowball itself refers to its transform, so its destroy list is itself.
    std::vector<Generic_Entity_Reference> destroy_list(1);
    // The slot index doubles as the entity index of the reference built for a snowball below,
    // paired with the slot's generation; the size is read again on each pass.
    for (u64 id = 0; id < world.slots.size(); id += 1) {
        Slot& slot = world.slots[id];
        if (!slot.occupied) continue;
        const Type_Descriptor* type = slot.data.type;
        if (type == &TYPE_Player_1st_Person) {
            Player_1st_Person* player = &slot.data.data.player_1st_person;
            if (Transform* transform = get_entity(player->transform)) update_player_1st_person(player, transform, events);
        } else if (type == &TYPE_Particle_Emitter) {
            update_particle_emitter(&slot.data.data.particle_emitter, TICK_SECONDS);
        } else if (type == &TYPE_Snow_Ball) {
            Snow_Ball* snowball = &slot.data.data.snow_ball;
            Transform* transform = get_entity(snowball->transform);
            if (!transform) continue;
            // The single entry is overwritten for each snowball, so the vector is allocated once
            // per tick rather than once per snowball.
            destroy_list[0] = {&TYPE_Snow_Ball, id, slot.gen};
            update_snow_ball(snowball, transform, destroy_list, false);
            // Occupancy is read again after the update, so a snowball no longer in its slot is not
            // reconciled.
            if (!instance_is_server && slot.occupied) reconcile_snow_ball(snowball, transform);
        } else if (type == &TYPE_Audio_Source_2D) {
            start_level_sound_2d(&slot.data.data.audio_source_2d);
        } else if (type == &TYPE_Audio_Source_3D) {
            start_level_sound_3d(&slot.data.data.audio_source_3d);
        }
    }
}

void game_frame(f32 alpha, Vector2 view_size, f32 now) {
    for (auto reference : entities_of_type<Player_1st_Person>()) {
        Player_1st_Person* player = get_entity(reference);
        if (!player->is_controlled_by_this_instance) continue;
        if (Transform* transform = get_entity(player->transform)) update_player_camera(player, transform, alpha, view_size, now);
        // Only the first controlled player is considered, even when its transform is missing and
        // no camera is set.
        break;
    }
    submit_entities(alpha);
}

void leave_game() {
    player_game.hud = {};
    player_game.view = {};
    stop_level_sounds();
    forget_snowball_ids();
}
