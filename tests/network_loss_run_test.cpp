// A client behind a lossy, slow link to a dedicated server process: it stays
// connected while walking and ends where the server has it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <sstream>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "game/player.h"
#include "headless_client.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"
#include "udp_relay.h"

TEST(Network_Loss_Run, AClientBehindALossySlowLinkStaysConnectedAndEndsWhereTheServerHasIt) {
    Temporary_Directory directory;
    // The port is 20000 plus the process id offset by 7919, taken modulo 20000, so it lies in
    // 20000 to 39999 and varies with the process id.
    u16 server_port = u16(20000 + (getpid() + 7919) % 20000);
    pid_t server = start_test_server(directory.path, server_port, " --report-players 50");
    Program_Guard guard{server};
    std::string log_path = directory.path + "/log.txt";
    ASSERT_TRUE(server_listens(directory.path));

    // The client reaches the server only through this relay, which forwards to server_port. That
    // is why network_start is given the relay's listen_port.
    Udp_Relay relay;
    relay.server_port = server_port;
    ASSERT_TRUE(start_udp_relay(&relay));

    ASSERT_TRUE(prepare_headless_client());
    ASSERT_TRUE(network_start({.address = "127.0.0.1", .port = relay.listen_port}));
    Headless_Client client;
    // Frames run until the client world holds an entity for its own player, which shows the join
    // finished.
    ASSERT_TRUE(eventually([&] {
        client.frame();
        return get_entity(network.client_world.own_player) != nullptr;
    }));

    // 30 s of walking back and forth, a second each way, turning a little.
    u64 walk_start = clock_now_ns();
    while (seconds_between(walk_start, clock_now_ns()) < 30) {
        // Whole seconds since the start decide the direction: W in even seconds, S in odd ones,
        // with D held throughout.
        bool forward = u64(seconds_between(walk_start, clock_now_ns())) % 2 == 0;
        input.keyboard.key['W'] = forward ? u64(Pressed) : 0;
        input.keyboard.key['S'] = forward ? 0 : u64(Pressed);
        input.keyboard.key['D'] = Pressed;
        client.frame();
    }
    input_reset_states();
    EXPECT_FALSE(network.client_world.connection_lost);

    // Standing still, the client settles where the server has it.
    auto own_position = [&] { return get_entity(get_entity(network.client_world.own_player)->transform)->position; };
    Vector3 on_server;
    bool agreed = eventually([&] {
        client.frame();
        // The server logs player reports as asked by --report-players. Agreement needs each axis
        // of the client's position within 0.05 of the server's reported one.
        if (!server_position(read_file_or_empty(log_path), 1, &on_server)) return false;
        Vector3 d = own_position() - on_server;
        return std::fabs(d.x) < 0.05f && std::fabs(d.y) < 0.05f && std::fabs(d.z) < 0.05f;
    });
    Vector3 mine = own_position();
    EXPECT_TRUE(agreed) << "client " << mine.x << " " << mine.y << " " << mine.z << ", server " << on_server.x << " " << on_server.y << " "
                        << on_server.z;
    // More than 100 dropped datagrams shows the link really lost traffic during the run.
    EXPECT_GT(relay.dropped.load(), 100u);
    EXPECT_FALSE(network.client_world.connection_lost);
    std::string log = read_file_or_empty(log_path);
    EXPECT_EQ(log.find("Client disconnected"), std::string::npos) << log;

    // The network, relay, world, launch settings and server flag are put back so later tests in
    // this process start from defaults.
    network_stop();
    stop_udp_relay(&relay);
    replace_world({});
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    kill(server, SIGTERM);
    int status = -1;
    EXPECT_TRUE(wait_for_exit(server, &status));
    guard.pid = 0;
}
