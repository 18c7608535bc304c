// The first-person player on the brushes of "testing": the movement step, throws,
// state publication, reconciliation and a scripted walk replayed bit for bit.
#include <cmath>
#include <cstring>
#include <functional>

#include "core/tick.h"
#include "gameplay_fixture.h"
#include "net/server_world.h"
#include "test_support.h"

namespace {

// Every brush of the world contains the point (with a margin inside its faces).
bool inside_a_brush(Vector3 point) {
    for (auto reference : entities_of_type<Brush_Entity>()) {
        const Brush_Entity* entity = get_entity(reference);
        const Transform* t = get_entity(entity->transform);
        Matrix4 m = matrix_translation(t->position) * matrix_rotation(t->rotation);
        bool inside = true;
        for (const Plane& plane : entity->brush.planes) {
            Vector3 p = transform_point(m, plane.position), n = normalize(transform_vector(m, plane.normal));
            if (dot(point - p, n) < 0.01f) inside = false;
        }
        if (inside) return true;
    }
    return false;
}

// The outer walls of "testing", their inner faces 20 m from the centre.
struct Wall {
    const char* name;
    Vector3 towards;  // unit, from the level's centre to the wall
    Vector3 along;
};
const Wall OUTER_WALLS[] = {
    {"+x", {1, 0, 0}, {0, 0, 1}}, {"-x", {-1, 0, 0}, {0, 0, 1}}, {"+z", {0, 0, 1}, {1, 0, 0}}, {"-z", {0, 0, -1}, {1, 0, 0}}};

struct Step_Result {
    Vector3 position;
    Vector3 velocity;
};

void run(Player_1st_Person* player, Transform* transform, const Player_Input& input, int ticks) {
    for (int i = 0; i < ticks; i += 1) {
        simulate_player_1st_person(player, transform, input);
        reset_temporary_storage();
    }
}

}  // namespace

TEST_F(Gameplay_Test, MovementOnTheBrushesOfTheLevel) {
    struct Case {
        const char* name;
        Vector3 start;
        Vector3 velocity;
        Player_Input input;
        int ticks;
        std::function<void(const Player_1st_Person&, const Transform&)> check;
    };
    const Case cases[] = {
        {"standing still on the floor is snapped 0.1 above it", {-15, 0, -15}, {}, {}, 64,
         [](const Player_1st_Person& p, const Transform& t) {
             EXPECT_EQ(p.velocity, (Vector3{0, 0, 0}));
             EXPECT_NEAR(t.position.y, 0.1f, 1e-5f);
             EXPECT_TRUE(p.is_near_floor);
         }},
        {"holding W from rest reaches the speed limit of 10", {-15, 0, -15}, {}, input_of(Player_Input_Forward), 150,
         [](const Player_1st_Person& p, const Transform& t) {
             EXPECT_NEAR(p.velocity.z, 10.0f, 1e-4f);  // 200/64 / 0.3 would be 10.4
             EXPECT_NEAR(p.velocity.x, 0.0f, 1e-5f);
         }},
        {"walking off the ledge of the low box: gravity, 3 % damping", {6.2f, 1.1f, 4}, {10, 0, 0}, {}, 1,
         [](const Player_1st_Person& p, const Transform&) {
             EXPECT_FALSE(p.is_near_floor);
             EXPECT_EQ(p.velocity.y, -0.459375f);
             EXPECT_NEAR(p.velocity.x, 9.7f, 1e-5f);
         }},
        {"airborne control is a fifth", {6.2f, 1.1f, 4}, {}, input_of(Player_Input_Forward), 1,
         [](const Player_1st_Person& p, const Transform&) { EXPECT_NEAR(p.velocity.z, 200.0f / 64 * 0.2f, 1e-6f); }},
        {"jump: 8 m/s up and a 0.2 lift", {-15, 0.1f, -15}, {}, input_of(Player_Input_Jump), 1,
         [](const Player_1st_Person& p, const Transform& t) {
             EXPECT_EQ(p.velocity.y, 8.0f);
             EXPECT_NEAR(t.position.y, 0.1f + 0.2f + 8.0f / 64, 1e-5f);
         }},
        {"the tick after a jump is airborne", {-15, 0.1f, -15}, {}, input_of(Player_Input_Jump), 2,
         [](const Player_1st_Person& p, const Transform&) {
             EXPECT_FALSE(p.is_near_floor);
             EXPECT_EQ(p.velocity.y, 8.0f - 0.459375f);
         }},
        {"running into the wall at x = 20 takes the speed, pushes back by half and steps back to the radius", {19.85f, 0.1f, 0},
         {10, 0, 0}, {}, 1,
         [](const Player_1st_Person& p, const Transform& t) {
             EXPECT_NEAR(p.velocity.x, -3.5f, 1e-5f);
             EXPECT_NEAR(t.position.x, 20 - PLAYER_WALL_RADIUS, 1e-5f);
         }},
        {"walking up the ramp keeps the feet on the slope", {-4, 1.1f, -9}, {}, input_of(Player_Input_Forward), 20,
         [](const Player_1st_Person& p, const Transform& t) {
             EXPECT_TRUE(p.is_near_floor);
             EXPECT_GT(t.position.z, -8.0f);
             // Snapped 0.1 above the slope, then carried one tick's climb (10/64/3) forward.
             f32 above = t.position.y - (t.position.z + 12) / 3;
             EXPECT_GT(above, 0.0f);
             EXPECT_LT(above, 0.1f);
         }},
        {"pitch clamps at 80 and yaw keeps growing", {-15, 0, -15}, {}, input_of(0, {500, 400}), 1,
         [](const Player_1st_Person& p, const Transform&) {
             EXPECT_EQ(p.pitch, 80.0f);
             EXPECT_EQ(p.yaw, 400.0f);
         }},
        {"pitch clamps at -60", {-15, 0, -15}, {}, input_of(0, {-500, 0}), 1,
         [](const Player_1st_Person& p, const Transform&) { EXPECT_EQ(p.pitch, -60.0f); }},
    };
    u16 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = add_player(id++, c.start);
        Player_1st_Person* p = player(reference);
        p->velocity = c.velocity;
        run(p, body(reference), c.input, c.ticks);
        c.check(*p, *body(reference));
        destroy_entity(reference);
    }
}

TEST_F(Gameplay_Test, ThrowsAreSpacedSixteenTicksAndAnnouncedToTheOthers) {
    auto thrower = add_player(1, {-15, 0.1f, -15});
    auto other = add_player(2, {15, 0.1f, 15});
    Log_Recorder log;
    // A press filed for every tick: only the spacing holds the throws back.
    for (u64 t = current_tick; t < current_tick + 40; t += 1) {
        records[0]->input_buffer.push_back(input_of(Player_Input_Throw));
        records[0]->input_buffer.back().tick = t;
    }
    for (int i = 0; i < 40; i += 1) {
        update_player_1st_person(player(thrower), body(thrower), {});
        update_player_1st_person(player(other), body(other), {});
        apply_pending_creations();
        reset_temporary_storage();
        current_tick += 1;
    }
    EXPECT_EQ(player(thrower)->last_snowball_id, 3);  // ticks 1000, 1016, 1032
    EXPECT_EQ(player(thrower)->last_throw_tick, 1032u);
    EXPECT_TRUE(log.contains("Player 1 is throwing snowball!"));
    int thrown_to_other = 0, thrown_to_thrower = 0;
    for (const Net_Message& m : take_output_messages(records[1].get())) thrown_to_other += m.type == Net_Message_Type::Snowball_Thrown;
    for (const Net_Message& m : take_output_messages(records[0].get())) thrown_to_thrower += m.type == Net_Message_Type::Snowball_Thrown;
    EXPECT_EQ(thrown_to_other, 3);
    EXPECT_EQ(thrown_to_thrower, 0);
    Entity_Reference<Snow_Ball> first;
    ASSERT_TRUE(find_snowball_id((1u << 16) | 0, &first));
    EXPECT_EQ(get_entity(first)->thrown_by_player_id, 1);
}

TEST_F(Gameplay_Test, StatesGoOutWhenTheyChangeAndOtherwiseEveryTwentyFirstTick) {
    auto walker = add_player(1, {-15, 0.1f, -15});
    add_player(2, {15, 0.1f, 15});
    records[0]->tick_adjustment = -1;  // rides on the next message to client 1, once
    auto states_for = [&](int record) {
        int count = 0;
        for (const Net_Message& m : take_output_messages(records[size_t(record)].get())) count += m.type == Net_Message_Type::Player_State;
        return count;
    };
    // Standing still: the first tick publishes, then only every 21st.
    for (int i = 0; i < 43; i += 1) {
        update_player_1st_person(player(walker), body(walker), {});
        reset_temporary_storage();
        current_tick += 1;
    }
    std::vector<Net_Message> to_own = take_output_messages(records[0].get());
    ASSERT_EQ(to_own.size(), 3u);
    EXPECT_EQ(to_own[0].type, Net_Message_Type::Player_State);
    EXPECT_EQ(u8(to_own[0].adjust_tick), 0xFF);
    EXPECT_EQ(to_own[1].adjust_tick, 0);
    // The other client hears of it through the network's relay, not from the step.
    EXPECT_EQ(take_output_messages(records[1].get()).size(), 0u);
    // Walking changes the state every tick.
    records[0]->last_player_input = input_of(Player_Input_Forward);
    for (int i = 0; i < 5; i += 1) {
        update_player_1st_person(player(walker), body(walker), {});
        reset_temporary_storage();
        current_tick += 1;
    }
    EXPECT_EQ(states_for(0), 5);
}

TEST_F(Gameplay_Test, ServerTakesTheInputFiledForTheTick) {
    auto walker = add_player(1, {-15, 0.1f, -15});
    Player_Network_State_Server* record = records[0].get();
    record->input_buffer = {input_of(Player_Input_Jump), input_of(Player_Input_Forward), input_of(Player_Input_Back)};
    record->input_buffer[0].tick = 999;
    record->input_buffer[1].tick = 1000;
    record->input_buffer[2].tick = 1001;
    update_player_1st_person(player(walker), body(walker), {});
    EXPECT_EQ(record->last_player_input.flags, Player_Input_Forward);
    EXPECT_EQ(record->input_buffer.size(), 2u);
    EXPECT_GT(player(walker)->velocity.z, 0);
}

TEST_F(Gameplay_Test, AThrowIsThePressOfOneTickAndALateOneIsThrownOnTheNextTick) {
    auto thrower = add_player(1, {-15, 0.1f, -15});
    Player_Network_State_Server* record = records[0].get();
    auto run_ticks = [&](int ticks) {
        for (int i = 0; i < ticks; i += 1) {
            update_player_1st_person(player(thrower), body(thrower), {});
            apply_pending_creations();
            reset_temporary_storage();
            current_tick += 1;
        }
    };
    // The press on time: one throw, though no input follows to replace it.
    Player_Input press = input_of(Player_Input_Throw);
    press.tick = current_tick;
    record->input_buffer = {press};
    run_ticks(40);
    EXPECT_EQ(player(thrower)->last_snowball_id, 1);

    // A press (walking forward) that arrives three ticks after its tick: too late
    // for it, so the client is told to lead more, but not lost.
    // Its turn of 10 degrees is made once, as the client made it.
    Player_Input late = input_of(Player_Input_Throw | Player_Input_Forward, {0, 10});
    late.tick = current_tick - 3;
    f32 yaw_before = player(thrower)->yaw;
    file_player_input(record, late, current_tick);
    EXPECT_EQ(record->tick_adjustment, 1);
    u64 next_tick = current_tick;
    run_ticks(40);
    EXPECT_EQ(player(thrower)->last_snowball_id, 2);
    EXPECT_EQ(player(thrower)->last_throw_tick, next_tick);
    EXPECT_FLOAT_EQ(player(thrower)->yaw, yaw_before + 10);
    EXPECT_GT(length(player(thrower)->velocity), 0) << "the late input is what the client holds now";
}

// A client's own player: an input goes every tick with those of the ticks before,
// is kept in the history, and the newest server state is replayed through them.
TEST_F(Gameplay_Test, ClientReconcilesFromTheNewestServerState) {
    instance_is_server = false;
    Player_Network_State_Client record;
    record.player_id = 1;
    local_client_state = &record;
    auto own = create_player_1st_person({-15, 0.1f, -15}, &record);
    apply_pending_creations();
    player(own)->is_controlled_by_this_instance = true;
    input.keyboard.key['W'] = Pressed;

    Log_Recorder log;
    std::vector<Net_Message_Player_State> server_states;
    for (int i = 0; i < 10; i += 1) {
        update_player_1st_person(player(own), body(own), {});
        Net_Message_Player_State state;
        state.tick = current_tick;
        state.position = body(own)->position;
        state.rotation = body(own)->rotation;
        state.direction = player(own)->direction;
        state.velocity = player(own)->velocity;
        state.yaw = player(own)->yaw;
        server_states.push_back(state);
        reset_temporary_storage();
        current_tick += 1;
    }
    std::vector<Net_Message> sent = take_output_messages(&record);
    ASSERT_EQ(sent.size(), 10u);  // one a tick, changed or not
    EXPECT_EQ(sent[0].type, Net_Message_Type::Player_Input);
    EXPECT_EQ(sent[0].player_input.tick, 1000u);
    EXPECT_EQ(sent[0].player_input.earlier_count, 0u);
    // The tenth repeats the eight before it, newest first.
    EXPECT_EQ(sent[9].player_input.tick, 1009u);
    EXPECT_EQ(sent[9].player_input.earlier_count, EARLIER_INPUT_COUNT);
    for (u32 i = 0; i < EARLIER_INPUT_COUNT; i += 1) EXPECT_EQ(sent[9].player_input.earlier_flags[i], Player_Input_Forward);
    EXPECT_EQ(record.input_history.size(), 10u);

    // A state that agrees with the prediction changes nothing and logs nothing.
    current_tick -= 1;  // the replay runs within the tick, after its own step
    record.state_buffer.push_back(server_states[4]);
    Vector3 predicted = body(own)->position;
    reconcile_player_1st_person(player(own), body(own));
    EXPECT_EQ(body(own)->position, predicted);
    EXPECT_FALSE(log.contains("Reconciled"));
    EXPECT_TRUE(record.state_buffer.empty());
    EXPECT_EQ(record.input_history.size(), 6u);  // ticks 1004 .. 1009 remain

    // The server saw the player one metre further left: replayed and adopted. It is
    // drawn where it was, and moves over to the new place within 100 ms.
    auto drawn = [&](f32 alpha) {
        return lerp(player(own)->interpolation_frame.position, body(own)->position, alpha) +
               correction_offset_at(record.correction, f64(current_tick + 1) + alpha);
    };
    Vector3 drawn_before = drawn(0);
    Net_Message_Player_State moved = server_states[4];
    moved.position.x += 1;
    record.state_buffer.push_back(moved);
    reconcile_player_1st_person(player(own), body(own));
    EXPECT_NEAR(body(own)->position.x, predicted.x + 1, 1e-5f);
    EXPECT_NEAR(body(own)->position.z, predicted.z, 1e-5f);
    EXPECT_TRUE(log.contains("Reconciled 1009!"));
    EXPECT_NEAR(length(drawn(0) - drawn_before), 0, 1e-4f);
    EXPECT_NEAR(length(correction_offset_at(record.correction, f64(current_tick + 1) + CORRECTION_BLEND_TICKS)), 0, 1e-6f);

    // Three metres (a teleport, say) is drawn at once.
    moved.position.x += 3;
    record.state_buffer.push_back(moved);
    reconcile_player_1st_person(player(own), body(own));
    EXPECT_NEAR(body(own)->position.x, predicted.x + 4, 1e-5f);
    EXPECT_NEAR(drawn(0).x - drawn_before.x, 4, 1e-4f);
    input.keyboard.key['W'] = Released;
    local_client_state = nullptr;
}

// A player at a spawn point walks 3 s, turns to the low box and jumps onto it,
// runs into the wall, and finally walks off the outer wall's top, out of the
// world. The level is walled 3 m high and a jump rises about 1.3 m, so the last
// leg starts on the wall's top. The script turns and jumps by what it sees on
// the first run; the inputs it gave are then replayed from half-way.
TEST_F(Gameplay_Test, ScriptedWalkStaysOutOfBrushesRespawnsAndReplaysBitForBit) {
    auto walker = add_player(1, {-15, 0, -15});
    Player_1st_Person* p = player(walker);
    Transform* t = body(walker);
    const Vector3 wall_top{20.5f, 3.1f, 0};

    struct Step {
        Player_Input input;
        bool place_on_wall = false;
    };
    std::vector<Step> script;
    struct Record {
        Player_1st_Person player;
        Transform transform;
    };
    std::vector<Record> states;
    bool was_on_box = false, on_wall_leg = false, fell = false, respawned = false;
    f32 farthest_x_before_the_wall_leg = -100;
    auto step = [&](Step next) {
        script.push_back(next);
        states.push_back({*p, *t});
        if (next.place_on_wall) {
            t->position = wall_top;
            p->velocity = {};
            on_wall_leg = true;
        }
        simulate_player_1st_person(p, t, next.input);
        reset_temporary_storage();
        Vector3 at = t->position;
        size_t i = script.size() - 1;
        ASSERT_FALSE(inside_a_brush(at + Vector3{0, 0.05f, 0})) << "tick " << i << " at " << at.x << " " << at.y << " " << at.z;
        ASSERT_FALSE(inside_a_brush(at + Vector3{0, 1, 0})) << "tick " << i;
        if (!fell && std::fabs(at.x) < 20 && std::fabs(at.z) < 20) {
            ASSERT_GE(at.y, 0.0f) << "tick " << i;  // never below the floor
        }
        if (p->is_near_floor && at.x > 2 && at.x < 6 && at.z > 2 && at.z < 6 && std::fabs(at.y - 1.1f) < 0.01f) was_on_box = true;
        if (!on_wall_leg) farthest_x_before_the_wall_leg = std::fmax(farthest_x_before_the_wall_leg, at.x);
        if (at.y < -10) fell = true;
        if (fell && at == player_game.respawn_position) respawned = true;
    };
    auto walk = [&](u8 flags, int ticks) {
        for (int i = 0; i < ticks; i += 1) step({input_of(flags)});
    };
    auto turn_towards = [&](Vector3 target) {
        f32 yaw = to_degrees(std::atan2(target.x - t->position.x, target.z - t->position.z));
        step({input_of(0, {0, yaw - p->yaw})});
    };

    walk(Player_Input_Forward, 192);  // 3 s towards +z
    const Vector3 box_center{4, 0, 4};
    turn_towards(box_center);
    while (std::fmax(std::fabs(t->position.x - 4), std::fabs(t->position.z - 4)) > 2 + 2.3f && script.size() < 600) walk(Player_Input_Forward, 1);
    walk(Player_Input_Forward | Player_Input_Jump, 1);
    walk(Player_Input_Forward, 12);
    walk(0, 32);
    ASSERT_TRUE(was_on_box);
    turn_towards({20, 0, t->position.z});
    walk(Player_Input_Forward, 256);  // off the box and into the wall at x = 20
    step({{}, true});
    walk(Player_Input_Forward, 400);  // off the wall's top, outwards, and down

    EXPECT_GT(farthest_x_before_the_wall_leg, 19.5f);  // it did reach the wall
    EXPECT_LT(farthest_x_before_the_wall_leg, 20.0f);
    EXPECT_TRUE(fell);
    EXPECT_TRUE(respawned);

    // Replaying the same inputs from the state half-way gives the same bits.
    size_t from = script.size() / 2;
    Player_1st_Person copy = states[from].player;
    Transform copy_transform = states[from].transform;
    for (size_t i = from; i < script.size(); i += 1) {
        if (script[i].place_on_wall) {
            copy_transform.position = wall_top;
            copy.velocity = {};
        }
        simulate_player_1st_person(&copy, &copy_transform, script[i].input);
        reset_temporary_storage();
        if (i + 1 < states.size()) {
            ASSERT_EQ(std::memcmp(&copy_transform, &states[i + 1].transform, sizeof(Transform)), 0) << "tick " << i;
            ASSERT_EQ(std::memcmp(&copy.velocity, &states[i + 1].player.velocity, sizeof(Vector3)), 0) << "tick " << i;
        }
    }
    EXPECT_EQ(std::memcmp(&copy_transform, t, sizeof(Transform)), 0);
}

TEST_F(Gameplay_Test, SpawnPositionsComeFromTheLevelOrAFixedFallback) {
    Log_Recorder log;
    Vector3 spawn = get_spawn_position();
    EXPECT_EQ(std::fabs(spawn.x), 15.0f);
    EXPECT_EQ(std::fabs(spawn.z), 15.0f);
    EXPECT_TRUE(log.contains("position index "));

    replace_world({});
    reset_spawn_positions();
    EXPECT_EQ(get_spawn_position(), FALLBACK_SPAWN_POSITION);
    EXPECT_EQ(get_spawn_position(), FALLBACK_SPAWN_POSITION);
    int notes = 0;
    for (const Logged_Message& m : log.messages) notes += m.text.find("No spawn point") != std::string::npos;
    EXPECT_EQ(notes, 1);
}

// Walking into each outer wall of "testing" at 0, 30, 45 and 60 degrees off
// straight in: the eye stays the wall radius from the wall on every tick, and the
// player slides along it as before.
TEST_F(Gameplay_Test, WalkingIntoAWallKeepsTheEyeOutOfIt) {
    u16 id = 1;
    for (f32 angle : {0.0f, 30.0f, 45.0f, 60.0f}) {
        f32 nearest = INFINITY;
        for (const Wall& wall : OUTER_WALLS) {
            SCOPED_TRACE(testing::Message() << "wall " << wall.name << ", " << angle << " degrees");
            auto reference = add_player(id++, wall.towards * 16 + wall.along * 2 + Vector3{0, 0.1f, 0});
            Player_1st_Person* p = player(reference);
            Transform* t = body(reference);
            f32 a = to_radians(angle);
            Vector3 walk = wall.towards * std::cos(a) + wall.along * std::sin(a);
            p->yaw = to_degrees(std::atan2(walk.x, walk.z));  // yaw 0 looks along +z
            Vector3 start = t->position;
            for (int tick = 0; tick < 128; tick += 1) {
                simulate_player_1st_person(p, t, input_of(Player_Input_Forward));
                reset_temporary_storage();
                f32 gap = 20 - dot(t->position + Vector3{0, PLAYER_EYE_HEIGHT, 0}, wall.towards);
                nearest = std::fmin(nearest, gap);
                ASSERT_GE(gap, PLAYER_WALL_RADIUS - 1e-4f) << "tick " << tick;
            }
            EXPECT_NEAR(20 - dot(t->position, wall.towards), PLAYER_WALL_RADIUS, 1e-3f);  // it reached the wall
            if (angle > 0) {
                EXPECT_GT(dot(t->position - start, wall.along), 2.0f);  // and slides along it
            }
            destroy_entity(reference);
        }
        std::printf("walking into a wall at %.0f degrees: the eye came within %.4f m of it\n", angle, nearest);
    }
}

// A snowball's push near each outer wall of "testing", from every side: the player
// stops at the wall, slides along it when hit at a slant, and never leaves the
// level or enters a brush. Rows are a wall, the distance from it and the angle of
// the push against the wall's direction (0 straight in, 180 straight away).
TEST_F(Gameplay_Test, KnockBackStopsAtWallsAndSlidesAlongThem) {
    u16 id = 1;
    for (const Wall& wall : OUTER_WALLS)
        for (f32 distance : {0.3f, 1.5f, 3.0f})
            for (f32 angle : {0.0f, 30.0f, -45.0f, 90.0f, 180.0f}) {
                SCOPED_TRACE(testing::Message() << "wall " << wall.name << ", " << distance << " m, " << angle << " degrees");
                Vector3 start = wall.towards * (20 - distance) + Vector3{0, 0.1f, 0};
                auto reference = add_player(id++, start);
                Player_1st_Person* p = player(reference);
                Transform* t = body(reference);
                f32 a = to_radians(angle);
                Vector3 direction = wall.towards * std::cos(a) + wall.along * std::sin(a);
                p->external_velocity += direction * 20.0f + Vector3{0, 1, 0};
                for (int tick = 0; tick < 200; tick += 1) {
                    simulate_player_1st_person(p, t, {});
                    reset_temporary_storage();
                    ASSERT_LT(dot(t->position, wall.towards), 20.0f) << "tick " << tick;
                    ASSERT_FALSE(inside_a_brush(t->position + Vector3{0, 0.05f, 0})) << "tick " << tick;
                    ASSERT_FALSE(inside_a_brush(t->position + Vector3{0, 1, 0})) << "tick " << tick;
                    ASSERT_GE(t->position.y, 0.0f) << "tick " << tick;
                }
                f32 slid = dot(t->position - start, wall.along);
                if (std::fabs(angle) > 1 && std::fabs(angle) < 90) {
                    EXPECT_GT(std::fabs(slid), 6.25f * std::fabs(std::sin(a)) * 0.8f);
                }
                if (angle == 0) {
                    EXPECT_GT(dot(t->position, wall.towards), 19.5f);  // it got to the wall, and stopped there
                }
                destroy_entity(reference);
            }
}

// Three hits in a row into the corner of the outer walls: the player stays in the
// level, and a replay of the same ticks from half-way gives the same bits.
TEST_F(Gameplay_Test, ThreeHitsIntoACornerKeepThePlayerInsideAndReplayBitForBit) {
    auto reference = add_player(1, {18.5f, 0.1f, 18.5f});
    Player_1st_Person* p = player(reference);
    Transform* t = body(reference);
    const Vector3 push = normalize(Vector3{1, 0, 1.2f}) * 20.0f + Vector3{0, 1, 0};
    auto hit_on = [](int tick) { return tick == 0 || tick == 6 || tick == 12; };
    struct Record {
        Player_1st_Person player;
        Transform transform;
    };
    std::vector<Record> states;
    for (int tick = 0; tick < 160; tick += 1) {
        states.push_back({*p, *t});
        if (hit_on(tick)) p->external_velocity += push;
        simulate_player_1st_person(p, t, input_of(Player_Input_Forward, {0, tick == 0 ? 40.0f : 0.0f}));
        reset_temporary_storage();
        ASSERT_LT(t->position.x, 20.0f) << "tick " << tick;
        ASSERT_LT(t->position.z, 20.0f) << "tick " << tick;
        ASSERT_FALSE(inside_a_brush(t->position + Vector3{0, 0.05f, 0})) << "tick " << tick;
        ASSERT_FALSE(inside_a_brush(t->position + Vector3{0, 1, 0})) << "tick " << tick;
    }
    EXPECT_GT(t->position.x, 19.5f);
    EXPECT_GT(t->position.z, 19.5f);

    const size_t from = 8;  // between the second hit and the third
    Player_1st_Person copy = states[from].player;
    Transform copy_transform = states[from].transform;
    for (int tick = int(from); tick < 160; tick += 1) {
        if (hit_on(tick)) copy.external_velocity += push;
        simulate_player_1st_person(&copy, &copy_transform, input_of(Player_Input_Forward, {0, tick == 0 ? 40.0f : 0.0f}));
        reset_temporary_storage();
    }
    EXPECT_EQ(std::memcmp(&copy_transform, t, sizeof(Transform)), 0);
    EXPECT_EQ(std::memcmp(&copy.velocity, &p->velocity, sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(&copy.external_velocity, &p->external_velocity, sizeof(Vector3)), 0);
}

// Drops from 14 to 30 m, some thrown down besides, onto the 1 m floor and onto the
// low box: every one lands on the top it falls on, however fast it falls.
TEST_F(Gameplay_Test, FastFallsLandOnTheFloorTheyFallOn) {
    struct Spot {
        Vector3 at;
        f32 top;
    };
    const Spot spots[] = {{{-15, 0, -15}, 0}, {{-9.3f, 0, 3.7f}, 0}, {{13.1f, 0, -2.9f}, 0}, {{4, 0, 4}, 1}, {{2.6f, 0, 5.3f}, 1}};
    u16 id = 1;
    for (const Spot& spot : spots)
        for (f32 height = 14; height <= 30; height += 1.37f)
            for (f32 thrown_down : {0.0f, -25.0f}) {
                SCOPED_TRACE(testing::Message() << spot.at.x << " " << spot.at.z << " from " << height << " at " << thrown_down);
                auto reference = add_player(id++, spot.at + Vector3{0, height, 0});
                Player_1st_Person* p = player(reference);
                Transform* t = body(reference);
                p->velocity.y = thrown_down;
                for (int tick = 0; tick < 300; tick += 1) {
                    simulate_player_1st_person(p, t, {});
                    reset_temporary_storage();
                    ASSERT_GE(t->position.y, spot.top - 0.1f) << "tick " << tick;
                }
                EXPECT_TRUE(p->is_near_floor);
                EXPECT_NEAR(t->position.y, spot.top + 0.1f, 1e-4f);
                destroy_entity(reference);
            }
}

// A fallen player goes back to its own spawn point: on the server whoever joined
// later, and on a client whatever opponent it learnt of later.
TEST_F(Gameplay_Test, FallenPlayersGoBackToTheirOwnSpawnPoints) {
    auto first = add_player(1, {-15, 0.1f, -15});
    auto second = add_player(2, {15, 0.1f, 15});
    // Off the level and falling a metre a tick: the next tick passes -70.
    auto drop = [&](Entity_Reference<Player_1st_Person> reference) {
        body(reference)->position = {25, -69.5f, 0};
        player(reference)->velocity = {0, -64, 0};
        run(player(reference), body(reference), {}, 1);
    };
    drop(first);
    drop(second);
    EXPECT_EQ(body(first)->position.x, -15.0f);
    EXPECT_EQ(body(second)->position.x, 15.0f);

    instance_is_server = false;
    Player_Network_State_Client own_record, opponent_record;
    auto own = create_player_1st_person({15, 0.1f, -15}, &own_record);
    create_player_1st_person({0, 0, 0}, &opponent_record);  // announced after the own player
    apply_pending_creations();
    drop(own);
    EXPECT_EQ(body(own)->position.x, 15.0f);
    EXPECT_EQ(body(own)->position.z, -15.0f);
}
