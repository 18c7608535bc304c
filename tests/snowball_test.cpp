// Snowballs between the players and brushes of "testing", and particle emitters.
#include <algorithm>

#include "assets/asset_startup.h"
#include "game/level_tick.h"
#include "game/particle_emitter.h"
#include "gameplay_fixture.h"

namespace {

int hits_sent(Player_Network_State_Server* record) {
    int count = 0;
    for (const Net_Message& m : take_output_messages(record)) count += m.type == Net_Message_Type::Snowball_Hit_Player;
    return count;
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
        bool any = false;
        for (size_t i = 0; i < players.size(); i += 1) {
            Vector3 push = player(players[i])->external_velocity;
            if (c.knocked[i]) {
                EXPECT_NEAR(push.z, direction.z * 20, 1e-4f);
                EXPECT_NEAR(push.y, direction.y * 20 + 1, 1e-4f);
                // Every client hears of every hit.
                EXPECT_EQ(hits_sent(records[i].get()), int(std::count(c.knocked.begin(), c.knocked.end(), true)));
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
    EXPECT_NE(get_entity(snowball->transform), nullptr);  // its transform stays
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
    launch_settings.is_server = false;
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
