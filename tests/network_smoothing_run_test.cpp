// A client behind a lossy, slow and jittery link watches another player walk
// and turn on a dedicated server process: the opponent it draws moves without
// jumps between frames and stays close to where the server had it a short,
// steady time ago.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "app/program_time.h"
#include "editor/level_files.h"
#include "game/playback_clock.h"
#include "game/player.h"
#include "headless_client.h"
#include "net/network.h"
#include "net/transport.h"
#include "network_test_client.h"
#include "platform/clock.h"
#include "program_process.h"
#include "test_support.h"
#include "udp_relay.h"

namespace {

// The walker's own states, straight from the server on loopback: where the
// server had it on each tick.
struct Server_Track {
    std::map<u64, Vector3> position_by_tick;
    size_t taken = 0;
    void take(const Raw_Client& client) {
        for (; taken < client.received.size(); taken += 1) {
            const Net_Message& m = client.received[taken];
            if (m.type == Net_Message_Type::Player_State) position_by_tick[m.player_state.tick] = m.player_state.position;
        }
    }
    u64 newest_tick() const { return position_by_tick.empty() ? 0 : position_by_tick.rbegin()->first; }
    // Between the states around a fractional tick; false without one on each side.
    bool at(f64 tick, Vector3* position) const {
        auto after = position_by_tick.lower_bound(u64(std::ceil(tick)));
        if (after == position_by_tick.end()) return false;
        if (after == position_by_tick.begin()) return f64(after->first) == tick && (*position = after->second, true);
        auto before = std::prev(after);
        f64 span = f64(after->first - before->first);
        f32 t = span > 0 ? f32((tick - f64(before->first)) / span) : 0;
        *position = lerp(before->second, after->second, std::clamp(t, 0.0f, 1.0f));
        return true;
    }
};

void send_input(Raw_Client* client, u64 tick, u8 flags, Vector2 view) {
    Net_Message m;
    m.type = Net_Message_Type::Player_Input;
    m.player_input.tick = tick;
    m.player_input.input = {tick, flags, view};
    client->send(m);
}

// Where the client draws the opponent `id` this frame, as the renderer places it,
// and which way it faces (its yaw in degrees).
bool drawn_opponent(u16 id, Vector3* drawn, f32* yaw = nullptr) {
    auto found = network.client_world.opponents_by_id.find(id);
    if (found == network.client_world.opponents_by_id.end()) return false;
    const Player_1st_Person* opponent = get_entity(found->second.player);
    const Transform* body = opponent ? get_entity(opponent->transform) : nullptr;
    if (!body) return false;
    f32 alpha = loop_state.tick_accumulator * f32(TICKS_PER_SECOND);
    *drawn = lerp(opponent->interpolation_frame.position, body->position, alpha);
    if (yaw) *yaw = to_degrees(2 * std::atan2(body->rotation.y, body->rotation.w));
    return true;
}

f64 percentile(std::vector<f64> values, f64 share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * f64(values.size())))];
}

// `crowd`: scripted players (a process of bots) that walk and throw about the two,
// so that the server shares each client's budget among many opponents.
// `jump_frames_allowed`: frames that may jump after a stall (see below).
void watch_a_walking_opponent(int crowd, f64 largest_distance_at_drawn_tick, u64 jump_frames_allowed) {
    Temporary_Directory directory, bots_directory;
    u16 server_port = free_udp_port();
    pid_t server = start_test_server(directory.path, server_port, " --connections-per-address 64");
    Program_Guard guard{server};
    ASSERT_TRUE(server_listens(directory.path));
    ASSERT_TRUE(transport_initialize());

    // The walker plays on loopback, with inputs for ticks a little ahead of the server's.
    Raw_Client walker;
    Server_Track track;
    ASSERT_TRUE(walker.start_connect(server_port));
    ASSERT_TRUE(eventually([&] {
        walker.service(5);
        track.take(walker);
        return track.newest_tick() != 0;
    }));
    const u16 walker_id = walker.of_type(Net_Message_Type::Game_Connect).at(0).game_connect.player_id;

    pid_t bots = 0;
    if (crowd > 0) {
        bots = start_program(bots_directory.path, "-u DISPLAY",
                             "--headless --client 127.0.0.1 " + std::to_string(server_port) + " --bots " + std::to_string(crowd));
    }
    Program_Guard bots_guard{bots};
    if (crowd > 0)
        ASSERT_TRUE(eventually([&] {
            walker.service(5);
            track.take(walker);
            return count_of(read_file_or_empty(bots_directory.path + "/log.txt"), " joined as player ") == crowd;
        }));

    Udp_Relay relay;
    relay.server_port = server_port;
    relay.drop_share = 0.1;
    relay.delay_ms = 50;
    relay.jitter_ms = 20;
    ASSERT_TRUE(start_udp_relay(&relay));

    ASSERT_TRUE(prepare_headless_client());
    ASSERT_TRUE(network_start({.address = "127.0.0.1", .port = relay.listen_port}));
    Headless_Client client;
    Vector3 drawn;
    ASSERT_TRUE(eventually([&] {
        client.frame();
        walker.service(0);
        track.take(walker);
        return get_entity(network.client_world.own_player) != nullptr && drawn_opponent(walker_id, &drawn);
    }));

    // 15 s of walking: forward then back, 0.7 s each, turning all the while (a
    // turn of 3 degrees a tick takes the yaw across ±180 every second or so).
    constexpr f64 WALK_SECONDS = 15;
    constexpr f64 LEG_SECONDS = 0.7;
    constexpr f32 FASTEST_WALK = 10.5f;  // m/s: the walking speed, with a little room
    constexpr f32 FASTEST_TURN = 3 * TICKS_PER_SECOND * 1.1f;  // degrees a second, with a little room
    constexpr f64 NOMINAL_DELAY_TICKS = 0.1 * TICKS_PER_SECOND;
    u64 walk_start = clock_now_ns();
    int leg = -1;
    Vector3 previous = drawn;
    f32 yaw = 0, previous_yaw = 0;
    f64 largest_jump = 0, largest_excess = 0, largest_turn_excess = 0;
    std::vector<f64> distances, off_path, at_drawn_tick, lags, delays;
    u64 frames = 0, jumps = 0, turn_jumps = 0;
    while (seconds_between(walk_start, clock_now_ns()) < WALK_SECONDS) {
        int now_leg = int(seconds_between(walk_start, clock_now_ns()) / LEG_SECONDS);
        if (now_leg != leg) {
            leg = now_leg;
            u8 flags = leg % 2 == 0 ? Player_Input_Forward : Player_Input_Back;
            send_input(&walker, track.newest_tick() + 6, flags, {0, leg % 4 < 2 ? 3.0f : -3.0f});
        }
        client.frame();
        walker.service(0);
        track.take(walker);
        ASSERT_TRUE(drawn_opponent(walker_id, &drawn, &yaw));
        // The first legs settle the clock and the link; only the rest is judged.
        if (seconds_between(walk_start, clock_now_ns()) > 2) {
            f64 jump = length(drawn - previous);
            largest_jump = std::max(largest_jump, jump);
            f64 excess = jump - f64(FASTEST_WALK * delta_seconds);
            largest_excess = std::max(largest_excess, excess);
            if (excess > 0.15) jumps += 1;
            f32 turn = std::fabs(std::remainder(yaw - previous_yaw, 360.0f));
            f64 turn_excess = f64(turn - FASTEST_TURN * delta_seconds);
            largest_turn_excess = std::max(largest_turn_excess, turn_excess);
            if (turn_excess > 5) turn_jumps += 1;
            Vector3 on_server;
            f64 server_tick = f64(track.newest_tick());
            if (track.at(server_tick - NOMINAL_DELAY_TICKS, &on_server)) distances.push_back(length(drawn - on_server));
            // Where the server had it at the tick the client means to draw.
            f64 drawn_tick = playback_tick(network.client_world.playback);
            if (track.at(drawn_tick, &on_server)) at_drawn_tick.push_back(length(drawn - on_server));
            lags.push_back((server_tick - drawn_tick) * 1000 / TICKS_PER_SECOND);
            delays.push_back(network.client_world.playback.delay_seconds * 1000);
            // Off the path: the distance to the nearest place the server had it in the last 300 ms.
            f64 nearest = INFINITY;
            for (f64 tick = server_tick - 0.3 * TICKS_PER_SECOND; tick <= server_tick; tick += 0.25)
                if (track.at(tick, &on_server)) nearest = std::min(nearest, f64(length(drawn - on_server)));
            if (std::isfinite(nearest)) off_path.push_back(nearest);
            frames += 1;
        }
        previous = drawn;
        previous_yaw = yaw;
    }
    EXPECT_FALSE(network.client_world.connection_lost);
    EXPECT_GT(relay.dropped.load(), 50u);
    // Snapping to each state as it came and running on between them, the opponent
    // jumped back and forth by a few ticks of walking and turning: 0.35 to 1.4 m
    // beyond its speed in a frame, in 60 to 84 frames more than 0.15 m, and up to
    // 26 degrees beyond its turn. A link or a process stalled for longer than the
    // delay and the extrapolation cover (the machine under load) still makes a
    // jump when the states come again, so a few such frames are let pass.
    EXPECT_LT(jumps, jump_frames_allowed) << "largest " << largest_excess << " m";
    EXPECT_LT(turn_jumps, jump_frames_allowed) << "largest " << largest_turn_excess << " degrees";
    EXPECT_LT(percentile(at_drawn_tick, 0.95), largest_distance_at_drawn_tick);
    if (crowd > 0) EXPECT_EQ(network.client_world.opponents_by_id.size(), size_t(crowd + 1));
    EXPECT_GE(percentile(delays, 0), PLAYBACK_DELAY_MIN_SECONDS * 1000 - 1e-6);
    EXPECT_LE(percentile(delays, 1), PLAYBACK_DELAY_MAX_SECONDS * 1000 + 1e-6);
    std::printf("Over %llu frames: largest step between frames %.3f m, largest step beyond walking speed %.3f m; distance from the "
                "server's position %.0f ms before: median %.3f m, 95th percentile %.3f m, largest %.3f m\n",
                (unsigned long long)frames, largest_jump, largest_excess, NOMINAL_DELAY_TICKS * 1000 / TICKS_PER_SECOND,
                percentile(distances, 0.5), percentile(distances, 0.95), percentile(distances, 1.0));
    std::printf("Frames with a step beyond walking speed over 0.15 m: %llu; largest turn between frames beyond the turning speed: %.2f "
                "degrees, %llu frames over 5 degrees\n",
                (unsigned long long)jumps, largest_turn_excess, (unsigned long long)turn_jumps);
    std::printf("Off the server's path: median %.3f m, 95th percentile %.3f m, largest %.3f m\n", percentile(off_path, 0.5),
                percentile(off_path, 0.95), percentile(off_path, 1.0));
    std::printf("From the server's position at the drawn tick: median %.3f m, 95th percentile %.3f m, largest %.3f m; drawn %.0f ms "
                "(median) behind the server's newest tick, with a delay of %.0f to %.0f ms\n",
                percentile(at_drawn_tick, 0.5), percentile(at_drawn_tick, 0.95), percentile(at_drawn_tick, 1.0), percentile(lags, 0.5),
                percentile(delays, 0), percentile(delays, 1));

    network_stop();
    stop_udp_relay(&relay);
    replace_world({});
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    input_reset_states();
    walker.disconnect();
    transport_deinitialize();
    if (bots) {
        kill(bots, SIGTERM);
        int bots_status = -1;
        EXPECT_TRUE(wait_for_exit(bots, &bots_status));
        bots_guard.pid = 0;
    }
    kill(server, SIGTERM);
    int status = -1;
    EXPECT_TRUE(wait_for_exit(server, &status));
    guard.pid = 0;
}

}  // namespace

TEST(Network_Smoothing_Run, AWalkingOpponentBehindALossyJitteryLinkIsDrawnWithoutJumps) { watch_a_walking_opponent(0, 0.1, 10); }

// Forty-nine players: the walker reaches the client packed with the others, within
// the client's budget, and is still drawn within 0.3 m of where the server had it.
// Three processes with fifty players stall more often on a loaded machine: one
// frame in a hundred may jump. Built with a sanitizer, the three cannot keep up
// with fifty players beside the other tests, and a smaller crowd stands in.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int CROWD = 15;
#else
constexpr int CROWD = 47;
#endif
TEST(Network_Smoothing_Run, AmongFortyNinePlayersTheWalkerIsStillDrawnCloseToItsTruePlace) { watch_a_walking_opponent(CROWD, 0.3, 30); }
