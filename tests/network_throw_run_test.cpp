// A client behind a lossy, slow link throws at the floor and the walls of the shipped
// level around it: every snowball the dedicated server bursts, the client bursts at
// the same place, at the surface it meets.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <map>
#include <sstream>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "entity/brush_raycast.h"
#include "editor/level_files.h"
#include "game/player.h"
#include "game/snowball.h"
#include "headless_client.h"
#include "network_test_client.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"
#include "udp_relay.h"

namespace {

// Every "Snowball burst" line of a server run with --report-players, by snowball id.
std::map<u32, Snowball_Burst> bursts_in_log(const std::string& log) {
    std::map<u32, Snowball_Burst> bursts;
    const std::string needle = "Snowball burst: id ";
    for (const std::string& line : lines_of(log)) {
        size_t at = line.find(needle);
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + needle.size()));
        Snowball_Burst burst;
        std::string tick_word, at_word, going_word, kind;
        fields >> burst.snowball_id >> tick_word >> burst.tick >> at_word >> burst.position.x >> burst.position.y >> burst.position.z >>
            going_word >> burst.direction.x >> burst.direction.y >> burst.direction.z >> kind;
        if (fields.fail()) continue;
        burst.at_player = kind == "player";
        bursts[burst.snowball_id] = burst;
    }
    return bursts;
}

// How far along its way a burst is from the nearest brush face (infinite: none near).
f32 gap_to_surface(const Snowball_Burst& burst) {
    f32 nearest = INFINITY;
    for (const Raycast_Result& hit : raycast_brushes({burst.position, burst.direction}, 1.0f).results)
        nearest = std::fmin(nearest, hit.distance_along_ray);
    return nearest;
}

f32 angle_difference(f32 a, f32 b) {
    f32 d = std::fmod(a - b, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

}  // namespace

TEST(Network_Throw_Run, ThrowsThroughALossyLinkBurstWhereTheServerBurstsThem) {
    Temporary_Directory directory;
    u16 server_port = free_udp_port();
    pid_t server = start_test_server(directory.path, server_port, " --report-players 50");
    Program_Guard guard{server};
    std::string log_path = directory.path + "/log.txt";
    ASSERT_TRUE(server_listens(directory.path));

    Udp_Relay relay;
    relay.server_port = server_port;
    ASSERT_TRUE(start_udp_relay(&relay));

    Launch_Settings reporting;
    reporting.report_players_seconds = 0.05f;  // the client reports its bursts too
    ASSERT_TRUE(prepare_headless_client(reporting));
    take_snowball_bursts();
    Log_Recorder client_log;
    ASSERT_TRUE(network_start({.address = "127.0.0.1", .port = relay.listen_port}));
    Headless_Client client;
    auto frame = [&] { client.frame(); };
    // What the platform would report of the mouse before the next frame.
    auto report = [&](Input_Event event) { input.reports.pending_events.push_back(event); };
    ASSERT_TRUE(eventually([&] {
        frame();
        return get_entity(network.client_world.own_player) != nullptr;
    }));
    auto own = [&] { return get_entity(network.client_world.own_player); };
    u16 own_id = player_network_id(*own());
    auto wait_seconds = [&](f64 seconds) {
        u64 start = clock_now_ns();
        while (seconds_between(start, clock_now_ns()) < seconds) frame();
    };

    // Around the spawn point: down at the floor near and far, level at the walls.
    int throws = 0;
    for (f32 pitch : {70.0f, 45.0f, 20.0f, 5.0f, -5.0f})
        for (f32 yaw = 0; yaw < 360; yaw += 60) {
            // Turn in small steps until the view is within two degrees, then stand
            // still long enough for the server's corrections to arrive.
            u64 turn_start = clock_now_ns();
            while (seconds_between(turn_start, clock_now_ns()) < 10) {
                f32 yaw_error = angle_difference(yaw, own()->yaw), pitch_error = pitch - own()->pitch;
                if (std::fabs(yaw_error) < 2 && std::fabs(pitch_error) < 2) break;
                Input_Event move;
                move.type = Input_Event_Type::Mouse_Move;
                move.mouse_delta = {-clamp(yaw_error, -20, 20) / 2000.0f, clamp(pitch_error, -20, 20) / 2000.0f};
                report(move);
                frame();
            }
            wait_seconds(0.8);
            // Clicks until one lands on a frame that runs a tick and throws.
            u16 thrown_before = own()->last_snowball_id;
            u64 click_start = clock_now_ns();
            while (own()->last_snowball_id == thrown_before && seconds_between(click_start, clock_now_ns()) < 5) {
                Input_Event click;
                click.type = Input_Event_Type::Mouse_Button;
                click.mouse_button = {1, Key_Pressed};
                report(click);
                frame();
                click.mouse_button = {1, 0};
                report(click);
                frame();
            }
            ASSERT_NE(own()->last_snowball_id, thrown_before) << "no throw";
            throws += 1;
        }
    wait_seconds(4);  // the last ones land and the server reports them

    std::map<u32, Snowball_Burst> on_server = bursts_in_log(read_file_or_empty(log_path));
    std::map<u32, Snowball_Burst> on_client = bursts_in_log(client_log.all());
    int compared = 0;
    for (const auto& [id, server_burst] : on_server) {
        if (id >> 16 != own_id) continue;
        SCOPED_TRACE("snowball " + std::to_string(id & 0xffff));
        // Matched by place: a throw the link lost leaves the server's count of the
        // player's snowballs behind the client's, so the ids may differ.
        f32 nearest = INFINITY;
        for (const auto& [client_id, mine] : on_client)
            if (client_id >> 16 == own_id) nearest = std::fmin(nearest, length(mine.position - server_burst.position));
        EXPECT_LT(nearest, 0.05f) << "no burst on the client near the server's at " << server_burst.position.x << " " << server_burst.position.y
                                  << " " << server_burst.position.z;
        EXPECT_FALSE(server_burst.at_player);
        // A radius short of the surface it met, never behind it.
        f32 gap = gap_to_surface(server_burst);
        EXPECT_GE(gap, 0.0f);
        EXPECT_LE(gap, SNOWBALL_RADIUS + 0.01f) << "at " << server_burst.position.x << " " << server_burst.position.y << " " << server_burst.position.z;
        compared += 1;
    }
    // A throw whose input the link lost is thrown on the server later or not at
    // all; most arrive.
    EXPECT_GE(compared, throws * 2 / 3) << compared << " of " << throws;
    EXPECT_GT(relay.dropped.load(), 20u);
    EXPECT_FALSE(network.client_world.connection_lost);

    network_stop();
    stop_udp_relay(&relay);
    replace_world({});
    input_reset_states();
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    kill(server, SIGTERM);
    int status = -1;
    EXPECT_TRUE(wait_for_exit(server, &status));
    guard.pid = 0;
}
