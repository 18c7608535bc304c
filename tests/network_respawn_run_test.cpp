// A client joins a dedicated server process where two players already stand,
// sees them where they are, is thrown over the outer wall by their snowballs and
// falls out of the level: it comes back at the spot the server puts it, without
// a jump between frames.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "game/player.h"
#include "headless_client.h"
#include "net/network.h"
#include "game/network_state.h"
#include "net/transport.h"
#include "network_test_client.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"

namespace {

// The lowest height the server reported for player `id`.
f32 lowest_reported(const std::string& log, int id) {
    std::string needle = "Player report: id " + std::to_string(id) + " own 0 position ";
    f32 lowest = INFINITY;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
        std::istringstream line(log.substr(at + needle.size(), 100));
        f32 x = 0, y = 0;
        if (line >> x >> y) lowest = std::fmin(lowest, y);
    }
    return lowest;
}

f32 distance_between(Vector3 a, Vector3 b) { return length(a - b); }

// A bare client that plays by sending inputs for ticks a little ahead of the
// server's; the server runs on an input until the next one.
struct Bare_Player {
    Raw_Client client;
    u64 newest_tick() const {
        std::vector<Net_Message> states = client.of_type(Net_Message_Type::Player_State);
        return states.empty() ? 0 : states.back().player_state.tick;
    }
    Net_Message_Player_State newest() const {
        std::vector<Net_Message> states = client.of_type(Net_Message_Type::Player_State);
        return states.empty() ? Net_Message_Player_State{} : states.back().player_state;
    }
    u64 last_input_tick = 0;
    // An input for a tick at or before the last one sent would be taken for a
    // repeat (the newest states may be a few frames old): each goes after the last.
    void send_input(u64 tick, u8 flags, Vector2 view) {
        tick = std::max(tick, last_input_tick + 1);
        last_input_tick = tick;
        Net_Message m;
        m.type = Net_Message_Type::Player_Input;
        m.player_input.tick = tick;
        m.player_input.input = {tick, flags, view};
        client.send(m);
    }
};

}  // namespace

TEST(Network_Respawn_Run, AJoiningClientSeesThoseStandingAndAfterAFallComesBackWhereTheServerPutsIt) {
    Temporary_Directory directory;
    u16 port = free_udp_port();
    pid_t server = start_test_server(directory.path, port, " --report-players 50");
    Program_Guard guard{server};
    std::string log_path = directory.path + "/log.txt";
    ASSERT_TRUE(server_listens(directory.path));
    ASSERT_TRUE(transport_initialize());

    // Two players join first and walk to the outer wall at x = 20, looking up.
    Bare_Player throwers[2];
    for (Bare_Player& thrower : throwers) {
        thrower.client.keep_heard = true;
        ASSERT_TRUE(thrower.client.start_connect(port));
        ASSERT_TRUE(eventually([&] {
            thrower.client.service(5);
            return thrower.newest_tick() != 0;
        }));
    }
    auto service_throwers = [&] {
        for (Bare_Player& thrower : throwers) thrower.client.service(0);
    };
    for (Bare_Player& thrower : throwers) thrower.send_input(thrower.newest_tick() + 8, Player_Input_Left, {-90, 0});
    ASSERT_TRUE(eventually([&] {
        service_throwers();
        return throwers[0].newest().position.x > 19.5f && throwers[1].newest().position.x > 19.5f;
    }));
    // The one further along +z walks along the wall to the other and both stop.
    Bare_Player& walker = throwers[0].newest().position.z > throwers[1].newest().position.z ? throwers[0] : throwers[1];
    Bare_Player& waiting = &walker == &throwers[0] ? throwers[1] : throwers[0];
    walker.send_input(walker.newest_tick() + 8, Player_Input_Left | Player_Input_Back, {});
    ASSERT_TRUE(eventually([&] {
        service_throwers();
        return walker.newest().position.z < waiting.newest().position.z + 0.4f;
    }));
    for (Bare_Player& thrower : throwers) thrower.send_input(thrower.newest_tick() + 8, 0, {});
    // Then steps of one tick until it stands within 0.15 m of the other.
    auto settled = [&](Bare_Player& p) {
        service_throwers();
        return length(p.newest().velocity) < 0.01f;
    };
    for (int step = 0; step < 40; step += 1) {
        ASSERT_TRUE(eventually([&] { return settled(walker) && settled(waiting); }));
        u64 seen = walker.newest_tick();  // a standing player's state comes every 20 ticks
        ASSERT_TRUE(eventually([&] {
            service_throwers();
            return walker.newest_tick() > seen + 20;
        }));
        if (!settled(walker)) continue;
        f32 dz = walker.newest().position.z - waiting.newest().position.z;
        if (std::fabs(dz) < 0.15f) break;
        u64 tick = walker.newest_tick() + 8;
        walker.send_input(tick, dz > 0 ? Player_Input_Back : Player_Input_Forward, {});
        walker.send_input(tick + 1, 0, {});
    }
    Vector3 standing[2];
    ASSERT_TRUE(eventually([&] {
        service_throwers();
        std::string log = read_file_or_empty(log_path);
        return server_position(log, 1, &standing[0]) && server_position(log, 2, &standing[1]) && length(throwers[0].newest().velocity) < 0.01f &&
               length(throwers[1].newest().velocity) < 0.01f && distance_between(standing[0], throwers[0].newest().position) < 0.001f &&
               distance_between(standing[1], throwers[1].newest().position) < 0.001f;
    }));
    ASSERT_LT(distance_between(standing[0], standing[1]), 0.3f);

    // The joining client.
    ASSERT_TRUE(prepare_headless_client());
    ASSERT_TRUE(network_start({.address = "127.0.0.1", .port = port}));
    Headless_Client client;
    auto others = [&] {
        std::vector<Vector3> found;
        for (auto reference : live_players())
            if (reference != network.client_world.own_player)
                if (const Transform* body = get_entity(get_entity(reference)->transform)) found.push_back(body->position);
        return found;
    };
    ASSERT_TRUE(eventually([&] {
        client.frame();
        service_throwers();
        return get_entity(network.client_world.own_player) != nullptr && others().size() == 2;
    }));
    // Right after joining it sees the two where they stand, not at the origin.
    for (Vector3 seen : others()) {
        f32 nearest = std::fmin(distance_between(seen, standing[0]), distance_between(seen, standing[1]));
        EXPECT_LT(nearest, 0.1f) << "seen at " << seen.x << " " << seen.y << " " << seen.z;
    }

    Player_1st_Person* own = get_entity(network.client_world.own_player);
    int own_id = own->client_state->player_id;
    auto own_position = [&] { return get_entity(get_entity(network.client_world.own_player)->transform)->position; };
    Vector3 spawn = own_position();

    // To the wall (strafing left is +x at the first yaw), then along it to the two.
    input.keyboard.key['A'] = Pressed;
    ASSERT_TRUE(eventually([&] {
        client.frame();
        service_throwers();
        return own_position().x > 19.5f;
    }));
    ASSERT_TRUE(eventually([&] {
        client.frame();
        service_throwers();
        f32 dz = standing[0].z - own_position().z;
        // Keys held only outside a band narrower than the goal, so that the
        // player never comes to rest short of it.
        input.keyboard.key['W'] = dz > 0.12f ? u64(Pressed) : 0;
        input.keyboard.key['S'] = dz < -0.12f ? u64(Pressed) : 0;
        Vector3 on_server;
        return std::fabs(dz) < 0.2f && server_position(read_file_or_empty(log_path), own_id, &on_server) &&
               std::fabs(on_server.z - standing[0].z) < 0.3f && std::fabs(on_server.z - own_position().z) < 0.02f;
    }));
    input.keyboard.key['W'] = input.keyboard.key['S'] = 0;

    // Both throw on the same tick from where the joining player stands: the two
    // pushes lift it over the wall, and pressing on outwards it falls off the level.
    // Half a second ahead: both inputs must arrive before their tick, on a loaded machine too.
    u64 throw_tick = std::max(throwers[0].newest_tick(), throwers[1].newest_tick()) + 32;
    for (Bare_Player& thrower : throwers) thrower.send_input(throw_tick, Player_Input_Throw, {});
    f32 lowest = 100;
    ASSERT_TRUE(eventually([&] {
        client.frame();
        service_throwers();
        lowest = std::fmin(lowest, own_position().y);
        return lowest < -30;
    })) << "the client stayed at " << own_position().x << " " << own_position().y << " " << own_position().z;
    input.keyboard.key['A'] = 0;

    // The respawn frame, then two seconds with no jump between frames.
    Vector3 before = own_position();
    ASSERT_TRUE(eventually([&] {
        client.frame();
        service_throwers();
        Vector3 now = own_position();
        bool respawned = before.y < -30 && now.y > -1;
        before = now;
        return respawned;
    }));
    f32 largest_step = 0;
    u64 watch_start = clock_now_ns();
    while (seconds_between(watch_start, clock_now_ns()) < 2) {
        client.frame();
        service_throwers();
        Vector3 now = own_position();
        largest_step = std::fmax(largest_step, distance_between(now, before));
        before = now;
    }
    EXPECT_LT(largest_step, 0.2f);
    // Its own spawn point, where it first stood (the spawn point is on the floor's
    // surface; the feet then settle 0.1 above it).
    EXPECT_LT(std::hypot(own_position().x - spawn.x, own_position().z - spawn.z), 0.01f) << "back at its own spawn point";
    Vector3 on_server;
    bool agreed = eventually([&] {
        client.frame();
        service_throwers();
        return server_position(read_file_or_empty(log_path), own_id, &on_server) && distance_between(own_position(), on_server) < 0.03f;
    });
    Vector3 mine = own_position();
    EXPECT_TRUE(agreed) << "client " << mine.x << " " << mine.y << " " << mine.z << ", server " << on_server.x << " " << on_server.y << " "
                        << on_server.z;
    EXPECT_FALSE(network.client_world.connection_lost);
    EXPECT_LT(lowest_reported(read_file_or_empty(log_path), own_id), -30.0f) << "the server had it fall too";
    std::printf("Lowest %.1f m; largest step between frames after the respawn %.4f m; client and server %.4f m apart\n", lowest, largest_step,
                distance_between(mine, on_server));

    network_stop();
    replace_world({});
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    input_reset_states();
    for (Bare_Player& thrower : throwers) thrower.client.disconnect();
    transport_deinitialize();
    kill(server, SIGTERM);
    int status = -1;
    EXPECT_TRUE(wait_for_exit(server, &status));
    guard.pid = 0;
}
