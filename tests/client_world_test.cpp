// What a client makes of the server's messages, applied on the main thread.
#include <gtest/gtest.h>

#include "core/tick.h"
#include "app/launch_settings.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "game/player.h"
#include "game/player_names.h"
#include "game/snowball.h"
#include "net/client_world.h"
#include "platform/clock.h"
#include "test_support.h"

namespace {

struct Client_World_Test : testing::Test {
    Client_Session session;
    Client_World client_world;
    u64 tick = 0;
    Client_Clock clock{&tick, 5, 12.5f};
    Log_Recorder log;

    void SetUp() override {
        launch_settings = Launch_Settings{};
    instance_is_server = true;
        instance_is_server = false;
        ASSERT_TRUE(load_level("testing"));
        forget_snowball_ids();
    }
    void TearDown() override {
        release_client_world(&session, &client_world);
        replace_world({});
        forget_snowball_ids();
        reset_temporary_storage();
        launch_settings = Launch_Settings{};
    instance_is_server = true;
    }
    void receive(const Net_Message& message) {
        apply_client_message(&session, &client_world, message, clock);
        apply_pending_creations();
    }
    void connect(u16 id, u64 server_tick) {
        Net_Message m;
        m.type = Net_Message_Type::Game_Connect;
        m.game_connect = {server_tick, {1, 2, 3}, id, NET_PROTOCOL_VERSION};
        receive(m);
    }
    static Net_Message opponent_message(Net_Message_Type type, u16 id, Vector3 position) {
        Net_Message m;
        m.type = type;
        if (type == Net_Message_Type::Opponent_Spawn) m.opponent_spawn = {position, id};
        if (type == Net_Message_Type::Opponent_State) {
            m.player_state.player_id = id;
            m.player_state.position = position;
            m.player_state.rotation = {0, 0, 0, 1};
            m.player_state.input.flags = Player_Input_Forward;
        }
        if (type == Net_Message_Type::Opponent_Leave) m.opponent_leave.player_id = id;
        return m;
    }
};

}  // namespace

TEST_F(Client_World_Test, ConnectionSetsTheLeadAndTheOwnPlayer) {
    connect(3, 1000);
    EXPECT_EQ(tick, 1005u);
    ASSERT_EQ(local_client_state, &session.own_record);
    EXPECT_EQ(local_client_state->player_id, 3);
    Player_1st_Person* own = get_entity(client_world.own_player);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->is_controlled_by_this_instance);
    EXPECT_EQ(get_entity(own->transform)->position, (Vector3{1, 2, 3}));
    // A repeated connection message makes no second own player.
    connect(4, 2000);
    EXPECT_EQ(tick, 1005u);
    EXPECT_EQ(live_players().size(), 1u);
    // Corrections ride on any message and add up until the frame takes them.
    Net_Message m;
    m.type = Net_Message_Type::Snowball_Hit_Player;
    m.adjust_tick = -1;
    m.snowball_hit_player = {1, 9, 3};  // another player's snowball: no hit flash here
    receive(m);
    receive(m);
    EXPECT_EQ(take_client_tick_adjustment(), -2);
    EXPECT_EQ(take_client_tick_adjustment(), 0);
    EXPECT_EQ(local_client_state->last_snowball_hit, 0.0f);
    m.snowball_hit_player.throw_player_id = 3;
    receive(m);
    EXPECT_EQ(local_client_state->last_snowball_hit, 12.5f);
}

// A clock so far from the server's that none of its inputs could be filed (after a
// stall of either side) is set anew from the own player's state; one within reach
// is left to the one-tick corrections.
TEST_F(Client_World_Test, AClockOutOfTheServersReachIsSetAnewFromItsState) {
    connect(3, 1000);
    struct Case {
        u64 client_tick, state_tick, tick_after;
    };
    const Case cases[] = {
        {1030, 1000, 1030},  // usual: the state is older than the client's tick
        {1069, 1000, 1069},  // at the edge of the window and the lead
        {1070, 1000, 1005},  // its inputs would all be dropped as too far ahead
        {5000, 1000, 1005},
        {936, 1000, 936},
        {935, 1000, 1005},  // its inputs would all come too late
    };
    for (const Case& c : cases) {
        tick = c.client_tick;
        Net_Message m;
        m.type = Net_Message_Type::Player_State;
        m.player_state.player_id = 3;
        m.player_state.tick = c.state_tick;
        m.player_state.rotation = {0, 0, 0, 1};
        receive(m);
        EXPECT_EQ(tick, c.tick_after) << c.client_tick;
    }
}

TEST_F(Client_World_Test, OpponentsComeMoveAndLeave) {
    connect(1, 100);
    receive(opponent_message(Net_Message_Type::Opponent_Spawn, 2, {0, 0, 0}));
    EXPECT_TRUE(log.contains("Spawned opponent with id 2"));
    receive(opponent_message(Net_Message_Type::Opponent_State, 2, {5, 1, 5}));
    place_opponents(&client_world, clock_now_ns());
    Client_Opponent& opponent = client_world.opponents_by_id.at(2);
    EXPECT_EQ(get_entity(get_entity(opponent.player)->transform)->position, (Vector3{5, 1, 5}));
    EXPECT_EQ(opponent.record->last_authorized_player_input.flags, Player_Input_Forward);

    receive(opponent_message(Net_Message_Type::Opponent_State, 9, {1, 1, 1}));
    EXPECT_TRUE(log.contains("Trying to update state of missing opponent 9!"));

    receive(opponent_message(Net_Message_Type::Opponent_Leave, 2, {}));
    EXPECT_EQ(client_world.opponents_by_id.count(2), 0u);
    EXPECT_EQ(live_players().size(), 1u);

    // Spawned and gone within one frame: the player leaves once it is placed.
    apply_client_message(&session, &client_world, opponent_message(Net_Message_Type::Opponent_Spawn, 3, {}), clock);
    apply_client_message(&session, &client_world, opponent_message(Net_Message_Type::Opponent_Leave, 3, {}), clock);
    apply_pending_creations();
    EXPECT_EQ(live_players().size(), 2u);
    apply_client_events(&session, &client_world, clock);
    EXPECT_EQ(live_players().size(), 1u);
    EXPECT_TRUE(client_world.pending_leaves.empty());
}

// An opponent walking at 10 m/s along x: its states come a tick apart, one lost,
// two swapped and one twice. It is drawn between them, a little behind the
// newest, is not run on in the ticks, and stands still soon after its states stop.
// Its knock-back is the server's: a push given here does not stay on it.
TEST_F(Client_World_Test, OpponentsAreDrawnBetweenTheirStatesAndNotRunOnTheirInput) {
    connect(1, 100);
    receive(opponent_message(Net_Message_Type::Opponent_Spawn, 2, {-15, 0.1f, -15}));
    const f32 step = 10 * TICK_SECONDS;
    auto x_at = [&](f64 tick) { return -15 + step * f32(tick - 100); };
    const u64 start_ns = 1'000'000'000'000;
    auto tick_ns = [&](u64 tick) { return start_ns + (tick - 100) * 1'000'000'000 / TICKS_PER_SECOND; };
    for (u64 tick : {100, 101, 102, 103, 104, 106, 105, 107, 107, 108, 109, 110}) {
        if (tick == 105) continue;  // lost
        Net_Message m = opponent_message(Net_Message_Type::Opponent_State, 2, {x_at(f64(tick)), 0.1f, -15});
        m.player_state.tick = tick;
        m.player_state.velocity = {10, 0, 0};
        m.player_state.external_velocity = {0, 0, 4};
        m.player_state.yaw = 90;
        apply_client_message(&session, &client_world, m, clock, tick_ns(tick));
    }
    Client_Opponent& opponent = client_world.opponents_by_id.at(2);
    Player_1st_Person* body = get_entity(opponent.player);
    body->external_velocity = {20, 1, 0};  // this client's snowball hit it
    place_opponents(&client_world, tick_ns(110));
    EXPECT_EQ(body->external_velocity, (Vector3{0, 0, 4}));
    auto drawn_x = [&] { return get_entity(body->transform)->position.x; };
    f64 drawn_tick = 110 - PLAYBACK_DELAY_BASE_SECONDS * TICKS_PER_SECOND;
    EXPECT_NEAR(drawn_x(), x_at(drawn_tick), 1e-3f);
    EXPECT_NEAR(body->direction.x, 1, 1e-3f);  // facing along +x
    EXPECT_EQ(body->interpolation_frame.position, get_entity(body->transform)->position);  // drawn where placed

    f32 placed = drawn_x();
    for (int i = 0; i < 10; i += 1) {
        level_tick({});
        current_tick += 1;
        reset_temporary_storage();
    }
    EXPECT_EQ(drawn_x(), placed);

    place_opponents(&client_world, tick_ns(110) + 2'000'000'000);
    EXPECT_NEAR(drawn_x(), x_at(110 + EXTRAPOLATION_LIMIT_TICKS), 1e-3f);
    EXPECT_NEAR(get_entity(body->transform)->position.z, -15 + 4 * f32(EXTRAPOLATION_LIMIT_TICKS) * TICK_SECONDS, 1e-3f);
}

TEST_F(Client_World_Test, SnowballStatesAndThrows) {
    connect(1, 100);
    Net_Message state;
    state.type = Net_Message_Type::Snowball_State;
    state.snowball_state = {90, (1u << 16) | 4, {0, 5, 0}, {0, 0, 25}, {0, 5, 0}, {0, 0, 25}};
    receive(state);  // the own snowball, already gone: nothing
    EXPECT_TRUE(entities_of_type<Snow_Ball>().empty());
    state.snowball_state.snowball_id = (2u << 16) | 4;
    receive(state);  // another player's, unknown: created and mapped
    Entity_Reference<Snow_Ball> made;
    ASSERT_TRUE(find_snowball_id((2u << 16) | 4, &made));
    EXPECT_EQ(get_entity(made)->thrown_by_player_id, 2);

    Net_Message thrown;
    thrown.type = Net_Message_Type::Snowball_Thrown;
    thrown.snowball_thrown = {91, (2u << 16) | 5, {1, 5, 1}, {0, 0, 25}};
    receive(thrown);
    EXPECT_EQ(entities_of_type<Snow_Ball>().size(), 2u);
    EXPECT_FALSE(find_snowball_id((2u << 16) | 5, &made));  // thrown snowballs are not mapped
}

// The connection asks for the launch name; what the server says of names, scores,
// hits and leaves fills the roster, and a name from the server is checked again.
TEST_F(Client_World_Test, NamesScoresAndHitsFillTheRoster) {
    session.player_name = "Red";
    connect(1, 1000);
    std::vector<Net_Message> out = take_output_messages(&session.own_record);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, Net_Message_Type::Player_Name);
    EXPECT_EQ(player_name_of(out[0].player_name), "Red");

    receive(player_name_message(1, "Red"));
    receive(player_name_message(2, "Blue\x01\xff\xe2\x80\xae"));  // a server that does not check
    receive(player_name_message(3, std::string(40, 'x')));
    Net_Message score;
    score.type = Net_Message_Type::Player_Score;
    score.player_score = {1, 4, 2, 35};
    receive(score);
    Net_Message hit;
    hit.type = Net_Message_Type::Snowball_Hit_Player;
    hit.snowball_hit_player = {1000, 1, 2, 5, 3};  // the hit brings the counts it changed
    receive(hit);
    Net_Message from_one_who_left = hit;
    from_one_who_left.snowball_hit_player = {1001, 9, 3, 1, 1};
    receive(from_one_who_left);
    EXPECT_EQ(roster_name(client_world.roster, 2), "Blue???");
    EXPECT_EQ(roster_name(client_world.roster, 3), "Player 3");
    EXPECT_EQ(client_world.roster.players.size(), 3u);  // no line for the one who left
    const Roster_Player* red = roster_player(&client_world.roster, 1);
    EXPECT_EQ(red->hits_scored, 5u);
    EXPECT_EQ(red->hits_taken, 2u);
    EXPECT_EQ(roster_player(&client_world.roster, 2)->hits_taken, 3u);
    EXPECT_EQ(red->round_trip_ms, 35u);
    ASSERT_EQ(client_world.roster.hit_lines.size(), 2u);
    EXPECT_EQ(client_world.roster.hit_lines[0].text, "Red hit Blue???");
    EXPECT_TRUE(client_world.roster.hit_lines[0].own);
    EXPECT_EQ(local_client_state->last_snowball_hit, clock.game_time);  // the reticle flashes as before

    Net_Message refused;
    refused.type = Net_Message_Type::Player_Name_Refused;
    refused.player_name_refused.reason = u8(Player_Name_Refusal::Too_Long);
    receive(refused);
    EXPECT_TRUE(log.contains("a name has at most 24 characters")) << log.all();

    receive(opponent_message(Net_Message_Type::Opponent_Leave, 2, {}));
    EXPECT_EQ(scoreboard_rows(client_world.roster, true).size(), 2u);  // Red and "Player 3"
}
