// Snowballs between the players and brushes of "testing", and particle emitters.
#include <algorithm>
#include <cmath>

#include "app/main_loop.h"
#include "app/program_time.h"
#include "assets/default_assets.h"
#include "core/random.h"
#include "entity/brush_geometry.h"
#include "game/level_tick.h"
#include "game/particle_emitter.h"
#include "render/render_commands.h"
#include "gameplay_fixture.h"

namespace {

// An upright box brush from `low` to `high`, on a transform at the origin.
void place_box(Vector3 low, Vector3 high) {
    Vector3 c = (low + high) * 0.5f;
    Brush brush;
    const Plane planes[6] = {{{high.x, c.y, c.z}, {-1, 0, 0}}, {{low.x, c.y, c.z}, {1, 0, 0}}, {{c.x, high.y, c.z}, {0, -1, 0}},
                             {{c.x, low.y, c.z}, {0, 1, 0}},   {{c.x, c.y, high.z}, {0, 0, -1}}, {{c.x, c.y, low.z}, {0, 0, 1}}};
    for (const Plane& p : planes) {
        array_add(&brush.planes, p);
        array_add(&brush.colors, Color{1, 1, 1, 1});
    }
    auto transform = create_entity<Transform>();
    auto entity = create_entity<Brush_Entity>();
    get_entity(entity)->transform = transform;
    get_entity(entity)->brush = brush;
    apply_pending_creations();
}

// Steps the snowball as the level tick does until it is gone; false when it
// is still flying after `ticks`.
bool fly_until_burst(Entity_Reference<Snow_Ball> ball, int ticks) {
    for (int i = 0; i < ticks; i += 1) {
        Snow_Ball* snowball = get_entity(ball);
        if (!snowball) return true;
        update_snow_ball(snowball, get_entity(snowball->transform), {Generic_Entity_Reference(ball)}, false);
        reset_temporary_storage();
    }
    return get_entity(ball) == nullptr;
}

}  // namespace

TEST_F(Gameplay_Test, SnowballFliesUnderGravity) {
    auto ball = create_snow_ball(1, 0, {0, 5, -10}, {25, 0, 0});
    apply_pending_creations();
    Snow_Ball* snowball = get_entity(ball);
    Transform* t = get_entity(snowball->transform);
    update_snow_ball(snowball, t, {}, false);
    EXPECT_EQ(snowball->velocity.y, -0.153125f);
    EXPECT_EQ(t->position.x, 25.0f / 64);
    EXPECT_EQ(snowball->last_position, (Vector3{0, 5, -10}));
    EXPECT_EQ(snowball->snowball_id, 1u << 16);
    EXPECT_EQ(snowball->mesh, default_assets.snowball);
}

// Each row: a snowball and where the players stand; what each player receives.
TEST_F(Gameplay_Test, SnowballHitsOnPlayers) {
    struct Case {
        const char* name;
        Vector3 ball_position, ball_velocity;
        u16 thrower;
        std::vector<Vector3> players;  // ids 1, 2, ...
        std::vector<bool> knocked;
    };
    const Case cases[] = {
        {"starting inside another player's box hits at once", {0, 1, -10}, {0, 0, 25}, 2, {{0, 0.1f, -10}, {5, 0.1f, -10}}, {true, false}},
        {"the thrower is never hit, even at point-blank range", {0, 1, -10}, {0, 0, 25}, 1, {{0, 0.1f, -10}, {5, 0.1f, -10}}, {false, false}},
        {"a player just behind the snowball is not in its way", {0, 1, -9.79f}, {0, 0, 25}, 2, {{0, 0.1f, -10}, {5, 0.1f, -10}}, {false, false}},
        {"two overlapping players are both hit in the same tick", {0, 1, -10.6f}, {0, 0, 25}, 3,
         {{0, 0.1f, -10}, {0.3f, 0.1f, -10}, {-15, 0.1f, -15}}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entity_Reference<Player_1st_Person>> players;
        for (size_t i = 0; i < c.players.size(); i += 1) players.push_back(add_player(u16(i + 1), c.players[i]));
        auto ball = create_snow_ball(c.thrower, 7, c.ball_position, c.ball_velocity);
        register_snowball_id(get_entity(ball)->snowball_id, ball);
        apply_pending_creations();
        Snow_Ball* snowball = get_entity(ball);
        Transform* t = get_entity(snowball->transform);
        Vector3 direction = normalize(snowball->velocity - Vector3{0, 0.153125f, 0});
        update_snow_ball(snowball, t, find_referrers(snowball->transform, false), false);
        // Every hit goes to the network, which tells every client.
        std::vector<Player_Hit> hits = take_player_hits();
        EXPECT_EQ(hits.size(), size_t(std::count(c.knocked.begin(), c.knocked.end(), true)));
        for (const Player_Hit& hit : hits) EXPECT_EQ(hit.thrower_id, c.thrower);
        bool any = false;
        for (size_t i = 0; i < players.size(); i += 1) {
            Vector3 push = player(players[i])->external_velocity;
            if (c.knocked[i]) {
                EXPECT_NEAR(push.z, direction.z * 20, 1e-4f);
                EXPECT_NEAR(push.y, direction.y * 20 + 1, 1e-4f);
            } else {
                EXPECT_EQ(push, (Vector3{0, 0, 0}));
            }
            any = any || c.knocked[i];
        }
        EXPECT_EQ(get_entity(ball) == nullptr, any);
        EXPECT_EQ(snowball_id_count(), any ? 0u : 1u);  // the id leaves with its snowball
        replace_world({});
        ASSERT_TRUE(load_level("testing"));
        records.clear();
        forget_snowball_ids();
    }
}

TEST_F(Gameplay_Test, KnockBackDecaysFivePercentPerTick) {
    auto target = add_player(1, {0, 0.1f, -10});
    player(target)->external_velocity = {20, 1, 0};
    simulate_player_1st_person(player(target), body(target), {});
    EXPECT_EQ(player(target)->external_velocity.x, 20.0f - 20.0f * 0.05f);
    EXPECT_EQ(player(target)->external_velocity.y, 1.0f - 0.05f);
    EXPECT_NEAR(body(target)->position.x, 20.0f / 64, 1e-5f);
}

TEST_F(Gameplay_Test, SnowballBurstsOnTheWallInTheTickItsRayReachesIt) {
    // Flying at the wall x = 20, 0.1 above the floor line of the ray.
    auto ball = create_snow_ball(1, 0, {18, 1, 0}, {25, 0, 0});
    register_snowball_id(get_entity(ball)->snowball_id, ball);
    apply_pending_creations();
    Snow_Ball* snowball = get_entity(ball);
    Transform* t = get_entity(snowball->transform);
    int ticks = 0;
    while (get_entity(ball) && ticks < 20) {
        update_snow_ball(snowball, t, find_referrers(snowball->transform, false), false);
        reset_temporary_storage();
        ticks += 1;
    }
    EXPECT_EQ(get_entity(ball), nullptr);
    EXPECT_GE(t->position.x, 20 - 0.2f);
    EXPECT_LT(t->position.x, 20.0f);
    EXPECT_EQ(snowball_id_count(), 0u);
    EXPECT_EQ(get_entity(snowball->transform), nullptr);  // its transform goes with it
}

TEST_F(Gameplay_Test, ResimulationNeverDestroysPushesOrSends) {
    auto target = add_player(1, {0, 0.1f, -10});
    for (Vector3 start : {Vector3{0, 1, -10}, Vector3{19.9f, 1, 0}, Vector3{0, -150, 0}}) {
        auto ball = create_snow_ball(2, 0, start, {25, 0, 0});
        apply_pending_creations();
        Snow_Ball* snowball = get_entity(ball);
        update_snow_ball(snowball, get_entity(snowball->transform), find_referrers(snowball->transform, false), true);
        EXPECT_NE(get_entity(ball), nullptr);
    }
    EXPECT_EQ(player(target)->external_velocity, (Vector3{0, 0, 0}));
    EXPECT_TRUE(take_output_messages(records[0].get()).empty());
}

TEST_F(Gameplay_Test, ClientReplaysASnowballFromItsAuthorizedState) {
    instance_is_server = false;
    auto ball = create_snow_ball(2, 0, {0, 5, -10}, {25, 0, 0});
    apply_pending_creations();
    Snow_Ball* snowball = get_entity(ball);
    Transform* t = get_entity(snowball->transform);
    for (int i = 0; i < 4; i += 1) update_snow_ball(snowball, t, {}, false);
    Vector3 live = t->position;

    Log_Recorder log;
    reconcile_snow_ball(snowball, t);  // pending: nothing to replay
    EXPECT_FALSE(snowball->is_state_reconciled);
    snowball->is_pending_server_authorization = false;
    snowball->authorized_state.tick = current_tick - 4;
    snowball->authorized_state.position = {0, 6, -10};  // the server saw it a metre higher
    snowball->authorized_state.velocity = {25, 0, 0};
    reconcile_snow_ball(snowball, t);
    EXPECT_NEAR(t->position.y, live.y + 1, 1e-5f);
    EXPECT_EQ(t->position.x, live.x);
    EXPECT_TRUE(snowball->is_state_reconciled);
    EXPECT_TRUE(log.contains("Reconciled snowball 1000!"));
}

TEST_F(Gameplay_Test, EmitterPoolRespawnsOnTheFirstTickAndRecycles) {
    auto emitters = entities_of_type<Particle_Emitter>();
    ASSERT_EQ(emitters.size(), 1u);
    Particle_Emitter* emitter = get_entity(emitters[0]);
    update_particle_emitter(emitter, 1.0f / 60);
    ASSERT_EQ(emitter->state.particles.count, 500);
    for (const Particle& particle : emitter->state.particles) {
        EXPECT_EQ(particle.alive_for, 0.0f);
        EXPECT_GE(particle.lifetime, 0.5f);
        EXPECT_LE(particle.lifetime, 5.0f);
        EXPECT_GE(particle.velocity.y, 6.0f);
        EXPECT_LE(std::fabs(particle.position.x), 0.1f);
    }
    Particle first = emitter->state.particles[0];
    update_particle_emitter(emitter, 0.1f);
    Particle moved = emitter->state.particles[0];
    EXPECT_NEAR(moved.position.y, first.position.y + (first.velocity.y - 1.96f) * 0.1f, 1e-5f);
    for (int i = 0; i < 60; i += 1) update_particle_emitter(emitter, 0.1f);  // 6 s: every particle lived out once
    for (const Particle& particle : emitter->state.particles) EXPECT_LT(particle.alive_for, particle.lifetime);

    Particle_Emitter empty;
    empty.max_count = 0;
    update_particle_emitter(&empty, 0.1f);
    EXPECT_TRUE(empty.state_ready);
    EXPECT_EQ(empty.state.particles.count, 0);
}

// The level tick advances what moves and leaves the rest; a snowball's destroy
// list comes from the world's references.
TEST_F(Gameplay_Test, LevelTickAdvancesPlayersSnowballsAndEmitters) {
    auto walker = add_player(1, {-15, 0.1f, -15});
    records[0]->last_player_input = input_of(Player_Input_Forward);
    auto ball = create_snow_ball(2, 0, {18, 1, 0}, {25, 0, 0});
    register_snowball_id(get_entity(ball)->snowball_id, ball);
    apply_pending_creations();
    for (int i = 0; i < 20; i += 1) {
        level_tick({});
        apply_pending_creations();
        reset_temporary_storage();
        current_tick += 1;
    }
    EXPECT_GT(body(walker)->position.z, -15.0f);
    EXPECT_EQ(get_entity(ball), nullptr);
    EXPECT_EQ(snowball_id_count(), 0u);
    EXPECT_TRUE(get_entity(entities_of_type<Particle_Emitter>()[0])->state_ready);
}

// Throws from many places, angles and speeds at the floor (its top at y = 0), the
// outer wall (its face at x = 20) and a thin 0.25 m brush (its face at x = 10).
// Each one bursts with its centre between the surface it meets and one radius in
// front of it; none passes through. A player standing right behind the thin brush
// is never hit through it.
TEST_F(Gameplay_Test, SnowballsBurstAtTheFirstSurfaceOnTheirWholePath) {
    place_box({10, 0, -3}, {10.25f, 3, 3});
    auto behind = add_player(1, {10.85f, 0.1f, 0});
    struct Target {
        const char* name;
        Vector3 surface, outward;  // a point of the face and its normal towards the thrower
        std::vector<Vector3> starts;
        std::vector<Vector3> directions;
        std::vector<f32> speeds;
    };
    std::vector<Target> targets = {
        {"the floor", {0, 0, 0}, {0, 1, 0}, {}, {}, {12, 25, 41}},
        {"the outer wall", {20, 0, 0}, {-1, 0, 0}, {}, {}, {25, 33, 41}},
        {"the thin brush", {10, 0, 0}, {-1, 0, 0}, {}, {}, {25, 33, 41}},
    };
    auto direction_of = [](f32 yaw, f32 pitch) {
        f32 p = to_radians(pitch), w = to_radians(yaw);
        return Vector3{std::cos(p) * std::sin(w), std::sin(p), std::cos(p) * std::cos(w)};
    };
    // Open floor around (0, 10): every one of these lands on it before anything else.
    for (f32 x = -1.0f; x <= 1.0f; x += 0.137f)
        for (f32 y : {0.7f, 1.5f, 2.6f}) targets[0].starts.push_back({x, y, 10});
    for (f32 pitch : {-20.0f, -35.0f, -50.0f, -70.0f, -89.0f})
        for (f32 yaw : {0.0f, 60.0f, -60.0f}) targets[0].directions.push_back(direction_of(yaw, pitch));
    // Towards +x, at most 5 m from the wall or 4.5 m from the thin brush, low and
    // flat enough to meet them before the floor and below their tops.
    for (f32 x = 15.0f; x <= 19.8f; x += 0.29f)
        for (f32 y : {1.2f, 1.7f, 2.2f}) targets[1].starts.push_back({x, y, -3 + x * 0.1f});
    for (f32 x = 5.5f; x <= 9.0f; x += 0.23f)
        for (f32 y : {1.0f, 1.7f, 2.2f}) targets[2].starts.push_back({x, y, -0.7f + x * 0.1f});
    for (f32 yaw : {90.0f, 70.0f, 115.0f})
        for (f32 pitch : {0.0f, 8.0f, -6.0f}) {
            targets[1].directions.push_back(direction_of(yaw, pitch));
            targets[2].directions.push_back(direction_of(yaw, pitch));
        }

    int throws = 0;
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        for (Vector3 start : target.starts)
            for (Vector3 direction : target.directions)
                for (f32 speed : target.speeds) {
                    auto ball = create_snow_ball(2, u16(throws), start, direction * speed);
                    apply_pending_creations();
                    Transform* t = get_entity(get_entity(ball)->transform);
                    ASSERT_TRUE(fly_until_burst(ball, 200)) << start.x << " " << start.y << " " << speed;
                    f32 in_front = dot(t->position - target.surface, target.outward);
                    ASSERT_GE(in_front, -1e-4f) << "through, from " << start.x << " " << start.y << " " << start.z << " at " << speed;
                    ASSERT_LE(in_front, SNOWBALL_RADIUS + 1e-4f) << "short, from " << start.x << " " << start.y << " at " << speed << " dir " << direction.x << " " << direction.y << " " << direction.z << " end " << t->position.x << " " << t->position.y << " " << t->position.z;
                    throws += 1;
                }
    }
    EXPECT_GT(throws, 1000);
    EXPECT_EQ(player(behind)->external_velocity, (Vector3{0, 0, 0}));
}

// A client's copy of another player's snowball bursts where it meets a player but
// pushes no one: the server's states bring that push. Its own snowballs push as
// the server's do.
TEST_F(Gameplay_Test, ClientCopiesOfOthersSnowballsPushNoOne) {
    instance_is_server = false;
    Player_Network_State_Client own_record, other_record;
    own_record.player_id = 1;
    other_record.player_id = 3;
    local_client_state = &own_record;
    auto own = create_player_1st_person({0, 0.1f, -10}, &own_record);
    auto other = create_player_1st_person({6, 0.1f, -10}, &other_record);
    apply_pending_creations();

    auto incoming = create_snow_ball(2, 0, {0, 1, -11}, {0, 0, 25});
    auto outgoing = create_snow_ball(1, 0, {6, 1, -11}, {0, 0, 25});
    apply_pending_creations();
    EXPECT_TRUE(fly_until_burst(incoming, 5));
    EXPECT_TRUE(fly_until_burst(outgoing, 5));
    EXPECT_EQ(player(own)->external_velocity, (Vector3{0, 0, 0}));
    EXPECT_GT(player(other)->external_velocity.z, 19.0f);
    local_client_state = nullptr;
}

// Long play: snowballs thrown and bursting every tick leave nothing behind, so the
// world's slots stop growing once the first throws have landed.
TEST_F(Gameplay_Test, ManyThrowsKeepTheWorldsSlotsFlat) {
    for (u16 i = 0; i < 8; i += 1) add_player(u16(i + 1), {f32(i) * 4 - 14, 0.1f, -15});
    size_t transforms_before = entities_of_type<Transform>().size();
    size_t slots_after_warm_up = 0;
    for (int tick = 0; tick < 3000; tick += 1) {
        for (u16 i = 0; i < 8; i += 1) {
            // Pitch swings between looking 48 degrees up and 80 down; yaw turns on.
            Player_Input press = input_of(Player_Input_Throw, {(tick / 64) % 2 ? -2.0f : 2.0f, 23});
            press.tick = current_tick;
            records[i]->input_buffer.push_back(press);
        }
        for (auto& record : records) take_output_messages(record.get());
        level_tick({});
        apply_pending_creations();
        reset_temporary_storage();
        current_tick += 1;
        if (tick == 1000) slots_after_warm_up = world.slots.size();
    }
    EXPECT_GT(snowball_id_count(), 0u);
    // Every throw left a transform behind before: 1000 more slots by the end.
    EXPECT_LT(world.slots.size(), slots_after_warm_up + 32);
    size_t flying = entities_of_type<Snow_Ball>().size();
    EXPECT_EQ(entities_of_type<Transform>().size(), transforms_before + flying);
}

// Particles move by the tick, not by the frame: one second of play at 30, 64
// and 144 frames per second leaves every particle in the same place.
TEST_F(Gameplay_Test, ParticlesMoveAtTheSameSpeedAtAnyFrameRate) {
    Program_Modules saved_modules = modules;
    modules = idle_program_modules();
    modules.play.level_tick = level_tick;
    std::vector<Particle> results[3];
    const f32 rates[3] = {30, 64, 144};
    for (int r = 0; r < 3; r += 1) {
        replace_world({});
        ASSERT_TRUE(load_level("testing"));
        random_seed(thread_random(), 99);
        loop_state.tick_accumulator = 0;
        u64 start = current_tick;
        delta_seconds = 1 / rates[r];
        while (current_tick - start < 64) {
            loop_state.tick_accumulator += delta_seconds;
            // Exactly 64 ticks in every run: the last frame runs no more than are missing.
            loop_state.tick_accumulator = std::fmin(loop_state.tick_accumulator, f32(64 - (current_tick - start)) * TICK_SECONDS + 1e-4f);
            run_game_ticks();
            reset_temporary_storage();
        }
        Particle_Emitter* emitter = get_entity(entities_of_type<Particle_Emitter>()[0]);
        results[r].assign(emitter->state.particles.begin(), emitter->state.particles.end());
    }
    modules = saved_modules;
    loop_state.tick_accumulator = 0;
    delta_seconds = 0;
    ASSERT_EQ(results[0].size(), 500u);
    for (int r = 1; r < 3; r += 1)
        for (size_t i = 0; i < results[0].size(); i += 1) {
            ASSERT_EQ(results[r][i].position, results[0][i].position) << rates[r] << " particle " << i;
            ASSERT_EQ(results[r][i].alive_for, results[0][i].alive_for);
        }
}

// Between two ticks particles are drawn on their way from where the last tick
// found them to where it left them, as players are; one respawned by that tick
// is drawn where it is.
TEST_F(Gameplay_Test, ParticlesAreDrawnBetweenTheirLastTwoTicks) {
    Particle_Emitter* emitter = get_entity(entities_of_type<Particle_Emitter>()[0]);
    for (int i = 0; i < 40; i += 1) update_particle_emitter(emitter, TICK_SECONDS);
    std::vector<Particle> before(emitter->state.particles.begin(), emitter->state.particles.end());
    update_particle_emitter(emitter, TICK_SECONDS);
    std::vector<Particle> after(emitter->state.particles.begin(), emitter->state.particles.end());
    for (f32 alpha : {0.0f, 0.5f, 0.999f}) {
        SCOPED_TRACE(alpha);
        clear_render_commands();
        submit_entities(alpha);
        const Render_Particles* drawn = nullptr;
        for (const Render_Layer& layer : render_commands.camera_world.layers)
            for (const Render_Particles& command : layer.render_particles) drawn = &command;
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(drawn->particles.count, s64(after.size()));
        int moving = 0;
        for (size_t i = 0; i < after.size(); i += 1) {
            Vector3 at = drawn->particles[s64(i)].position;
            bool respawned = after[i].alive_for < before[i].alive_for;
            Vector3 expected = respawned ? after[i].position : lerp(before[i].position, after[i].position, alpha);
            ASSERT_NEAR(at.x, expected.x, 1e-4f) << i;
            ASSERT_NEAR(at.y, expected.y, 1e-4f) << i;
            ASSERT_NEAR(at.z, expected.z, 1e-4f) << i;
            moving += !respawned;
        }
        EXPECT_GT(moving, 400);
    }
    clear_render_commands();
    reset_temporary_storage();
}
