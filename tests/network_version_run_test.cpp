// A client and a server that speak different versions of the messages refuse
// each other with a clear word instead of misreading: the real server refuses a
// client of another version, and a client (the game's and the bots') leaves a
// server whose welcome names another version.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "core/screen_messages.h"
#include "headless_client.h"
#include "net/transport.h"
#include "network_test_client.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"

namespace {

// A server of an older version: it welcomes every client with a Game_Connect that
// names version 0, as a server from before the version did, and sends nothing else.
struct Old_Server {
    u16 port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> welcomed{0};
    std::thread thread;

    bool start() {
        port = free_udp_port();
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        ENetHost* host = enet_host_create(&address, 8, NET_CHANNEL_COUNT, 0, 0);
        if (!host) return false;
        thread = std::thread([this, host] {
            while (!stop) {
                ENetEvent event;
                while (enet_host_service(host, &event, 5) > 0) {
                    if (event.type == ENET_EVENT_TYPE_CONNECT) {
                        Net_Message welcome;
                        welcome.type = Net_Message_Type::Game_Connect;
                        welcome.game_connect = {500, {0, 1, 0}, 1, 0};
                        send_net_message(event.peer, welcome);
                        welcomed += 1;
                    }
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                }
            }
            enet_host_destroy(host);
        });
        return true;
    }
    ~Old_Server() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

TEST(Network_Version_Run, TheServerRefusesAClientOfAnotherVersionAndSaysWhy) {
    Temporary_Directory directory;
    u16 port = free_udp_port();
    pid_t server = start_test_server(directory.path, port);
    Program_Guard guard{server};
    ASSERT_TRUE(server_listens(directory.path));
    ASSERT_TRUE(transport_initialize());

    Raw_Client older, current;
    older.connect_version = NET_PROTOCOL_VERSION - 1;
    ASSERT_TRUE(older.start_connect(port));
    ASSERT_TRUE(current.start_connect(port));
    ASSERT_TRUE(eventually([&] {
        older.service(5);
        current.service(5);
        return older.disconnected && !current.of_type(Net_Message_Type::Game_Connect).empty();
    }));
    EXPECT_EQ(older.disconnect_reason, u32(Disconnect_Reason::Other_Version));
    EXPECT_STREQ(disconnect_reason_text(older.disconnect_reason), "The server runs another version of the game.");
    EXPECT_TRUE(older.of_type(Net_Message_Type::Game_Connect).empty());
    EXPECT_EQ(current.of_type(Net_Message_Type::Game_Connect)[0].game_connect.protocol_version, NET_PROTOCOL_VERSION);
    EXPECT_TRUE(eventually([&] { return read_file_or_empty(directory.path + "/log.txt").find("runs another version of the game") != std::string::npos; }));

    current.disconnect();
    transport_deinitialize();
    kill(server, SIGTERM);
    int status = -1;
    EXPECT_TRUE(wait_for_exit(server, &status));
    guard.pid = 0;
}

TEST(Network_Version_Run, ClientsLeaveAServerOfAnotherVersionWithANotice) {
    ASSERT_TRUE(transport_initialize());
    Old_Server old_server;
    ASSERT_TRUE(old_server.start());

    // The bots of the real program.
    Temporary_Directory bots_directory;
    pid_t bots = start_program(bots_directory.path, "-u DISPLAY", "--headless --client 127.0.0.1 " + std::to_string(old_server.port) + " --bot");
    Program_Guard bots_guard{bots};
    EXPECT_TRUE(eventually([&] {
        return read_file_or_empty(bots_directory.path + "/log.txt").find("Bot 1 lost its connection: The server runs another version of the game.") !=
               std::string::npos;
    })) << read_file_or_empty(bots_directory.path + "/log.txt");
    EXPECT_EQ(read_file_or_empty(bots_directory.path + "/log.txt").find("joined as player"), std::string::npos);
    kill(bots, SIGTERM);
    int status = -1;
    EXPECT_TRUE(wait_for_exit(bots, &status));
    bots_guard.pid = 0;

    // The game's client: no player is made, the notice says why, and it tries again.
    ASSERT_TRUE(prepare_headless_client());
    ASSERT_TRUE(network_start({.address = "127.0.0.1", .port = old_server.port}));
    Headless_Client client;
    int welcomed_before = old_server.welcomed;
    ASSERT_TRUE(eventually([&] {
        client.frame();
        return network.reconnect.notice == "The server runs another version of the game. Trying again…";
    }));
    EXPECT_EQ(local_client_state, nullptr);
    EXPECT_FALSE(get_entity(network.client_world.own_player));
    ASSERT_TRUE(eventually([&] {
        client.frame();
        return old_server.welcomed > welcomed_before + 1;
    }));
    EXPECT_EQ(local_client_state, nullptr);

    network_stop();
    replace_world({});
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    input_reset_states();
    transport_deinitialize();
}
