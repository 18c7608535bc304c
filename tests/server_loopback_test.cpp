// The server thread and its main-thread side on real sockets, with bare ENet
// clients on loopback.
#include <gtest/gtest.h>

#include <thread>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "game/player.h"
#include "net/server_world.h"
#include "net/transport.h"
#include "network_test_client.h"
#include "test_support.h"

namespace {

struct Server_Loopback : testing::Test {
    Server_Session session;
    Server_World server_world;
    Log_Recorder log;
    u16 port = 0;

    void SetUp() override {
        launch_settings = Launch_Settings{};
    instance_is_server = true;
        ASSERT_TRUE(load_level("testing"));
        player_game = Player_Game_State{};
        current_tick = 1000;
        ASSERT_TRUE(transport_initialize());
        port = free_udp_port();
        session.address = "127.0.0.1";
        session.port = port;
    }
    void TearDown() override {
        stop_server_session(&session);
        release_server_world(&session, &server_world);
        transport_deinitialize();
        replace_world({});
        reset_temporary_storage();
    }
    void start() {
        start_server_session(&session);
        ASSERT_TRUE(wait_until([&] { return session.listening.load(); }));
    }
    // The main loop's share of a frame: apply what arrived, place new entities.
    void frame() {
        apply_server_events(&session, &server_world);
        apply_pending_creations();
    }
    // Services the clients and runs frames until `done`; the bound only keeps a
    // broken run from hanging.
    template <typename Done>
    bool serve_until(std::initializer_list<Raw_Client*> clients, Done done) {
        for (int turn = 0; turn < 4000; turn += 1) {
            for (Raw_Client* client : clients) client->service(1);
            frame();
            if (done()) return true;
        }
        return false;
    }
    template <typename Done>
    bool wait_until(Done done) {
        for (int turn = 0; turn < 4000 && !done(); turn += 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }
    // One server tick: players step and publish their states.
    void tick() {
        level_tick({});
        relay_opponent_states(&server_world, current_tick);
        current_tick += 1;
    }
};

Net_Message input_for(u64 tick, u8 flags) {
    Net_Message m;
    m.type = Net_Message_Type::Player_Input;
    m.player_input.tick = tick;
    m.player_input.input = {tick, flags, {}};
    return m;
}

}  // namespace

TEST_F(Server_Loopback, ClientsGetIdsSpawnsCorrectionsAndDepartures) {
    start();
    Raw_Client first, second;
    ASSERT_TRUE(first.start_connect(port));
    ASSERT_TRUE(serve_until({&first}, [&] { return !first.of_type(Net_Message_Type::Game_Connect).empty(); }));
    Net_Message_Game_Connect connect1 = first.of_type(Net_Message_Type::Game_Connect)[0].game_connect;
    EXPECT_EQ(connect1.player_id, 1);
    EXPECT_EQ(connect1.server_tick, 1000u);

    // An idle second: the server keeps accepting players.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    current_tick = 1010;
    ASSERT_TRUE(second.start_connect(port));
    ASSERT_TRUE(serve_until({&first, &second}, [&] {
        return !second.of_type(Net_Message_Type::Game_Connect).empty() && second.of_type(Net_Message_Type::Opponent_Spawn).size() == 1 &&
               first.of_type(Net_Message_Type::Opponent_Spawn).size() == 1;
    }));
    Net_Message_Game_Connect connect2 = second.of_type(Net_Message_Type::Game_Connect)[0].game_connect;
    EXPECT_EQ(connect2.player_id, 2);
    EXPECT_EQ(connect2.server_tick, 1010u);
    Net_Message_Opponent_Spawn to_second = second.of_type(Net_Message_Type::Opponent_Spawn)[0].opponent_spawn;
    EXPECT_EQ(to_second.player_id, 1);
    EXPECT_EQ(to_second.position, connect1.spawn_position);  // where the first player stands, not the origin
    Net_Message_Opponent_Spawn to_first = first.of_type(Net_Message_Type::Opponent_Spawn)[0].opponent_spawn;
    EXPECT_EQ(to_first.player_id, 2);
    EXPECT_EQ(to_first.position, connect2.spawn_position);
    EXPECT_EQ(live_players().size(), 2u);

    // A late input (for the server's current tick) is answered with +1 on the next
    // message; one beyond the input window (more than 64 ticks ahead) with −1.
    auto corrections_to_first = [&] {
        std::vector<s8> seen;
        for (const Net_Message& m : first.received)
            if (m.adjust_tick != 0) seen.push_back(m.adjust_tick);
        return seen;
    };
    first.send(input_for(current_tick, Player_Input_Forward));
    ASSERT_TRUE(serve_until({&first, &second}, [&] {
        tick();
        return corrections_to_first().size() == 1;
    }));
    EXPECT_EQ(corrections_to_first()[0], 1);
    first.send(input_for(current_tick + 100, Player_Input_Forward));  // ticks run while it travels
    ASSERT_TRUE(serve_until({&first, &second}, [&] {
        tick();
        return corrections_to_first().size() == 2;
    }));
    EXPECT_EQ(corrections_to_first()[1], -1);
    // Both clients hear about the players' states; the one holding W moved forward.
    EXPECT_FALSE(first.of_type(Net_Message_Type::Player_State).empty());
    EXPECT_FALSE(second.opponent_states().empty());

    // The second client leaves: its player goes, the first hears of it.
    second.disconnect();
    ASSERT_TRUE(serve_until({&first}, [&] { return !first.of_type(Net_Message_Type::Opponent_Leave).empty(); }));
    EXPECT_EQ(first.of_type(Net_Message_Type::Opponent_Leave)[0].opponent_leave.player_id, 2);
    EXPECT_EQ(live_players().size(), 1u);
    EXPECT_EQ(server_world.clients.size(), 1u);
    EXPECT_TRUE(log.contains("Client disconnected: 127.0.0.1:"));
}

TEST_F(Server_Loopback, IdsComeBackAfterTheirQuarantineAndRefusalsSayWhy) {
    session.first_player_id = LAST_PLAYER_ID;
    session.id_quarantine_ms = 1500;
    start();
    Raw_Client last, refused, again;
    ASSERT_TRUE(last.start_connect(port));
    ASSERT_TRUE(serve_until({&last}, [&] { return !last.of_type(Net_Message_Type::Game_Connect).empty(); }));
    EXPECT_EQ(last.of_type(Net_Message_Type::Game_Connect)[0].game_connect.player_id, 65535);

    // No id is free: refused with the reason instead of wrapping onto ids in use.
    ASSERT_TRUE(refused.start_connect(port));
    ASSERT_TRUE(serve_until({&last, &refused}, [&] { return refused.disconnected; }));
    EXPECT_TRUE(refused.of_type(Net_Message_Type::Game_Connect).empty());
    EXPECT_EQ(refused.disconnect_reason, u32(Disconnect_Reason::Server_Full));
    EXPECT_TRUE(log.contains("every player id is in use or was given up too recently"));

    // The last player leaves; its id is given again once its quarantine is over,
    // and not before.
    last.disconnect();
    ASSERT_TRUE(serve_until({&last}, [&] { return server_world.clients.empty(); }));
    ASSERT_TRUE(again.start_connect(port));
    ASSERT_TRUE(serve_until({&again}, [&] { return again.disconnected || !again.of_type(Net_Message_Type::Game_Connect).empty(); }));
    EXPECT_TRUE(again.disconnected) << "the id came back within its quarantine";
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    Raw_Client later;
    ASSERT_TRUE(later.start_connect(port));
    ASSERT_TRUE(serve_until({&later}, [&] { return !later.of_type(Net_Message_Type::Game_Connect).empty(); }));
    EXPECT_EQ(later.of_type(Net_Message_Type::Game_Connect)[0].game_connect.player_id, 65535);
}

TEST_F(Server_Loopback, OneAddressTakesAtMostItsShareAndAFullServerSaysSo) {
    struct Case {
        u32 per_address;
        u32 max_players;
        Disconnect_Reason reason;
    };
    for (Case c : {Case{2, 50, Disconnect_Reason::Too_Many_From_Address}, Case{8, 2, Disconnect_Reason::Server_Full}}) {
        SCOPED_TRACE(int(c.reason));
        stop_server_session(&session);
        release_server_world(&session, &server_world);
        session.connections_per_address = c.per_address;
        session.max_players = c.max_players;
        start();
        Raw_Client a, b, over;
        ASSERT_TRUE(a.start_connect(port));
        ASSERT_TRUE(b.start_connect(port));
        ASSERT_TRUE(serve_until({&a, &b}, [&] { return server_world.clients.size() == 2; }));
        ASSERT_TRUE(over.start_connect(port));
        ASSERT_TRUE(serve_until({&a, &b, &over}, [&] { return over.disconnected; }));
        EXPECT_EQ(over.disconnect_reason, u32(c.reason));
        EXPECT_TRUE(over.of_type(Net_Message_Type::Game_Connect).empty());
        EXPECT_EQ(server_world.clients.size(), 2u);
        a.disconnect();
        b.disconnect();
        ASSERT_TRUE(serve_until({&a, &b}, [&] { return server_world.clients.empty(); }));
    }
}

TEST_F(Server_Loopback, AClientFloodingInputsWaitsInABoundedQueue) {
    start();
    Raw_Client flood;
    ASSERT_TRUE(flood.start_connect(port));
    ASSERT_TRUE(serve_until({&flood}, [&] { return !flood.of_type(Net_Message_Type::Game_Connect).empty(); }));
    // The main thread takes nothing while 3000 inputs arrive.
    for (int i = 0; i < 3000; i += 1) {
        flood.send(input_for(current_tick + 1 + u64(i % 60), Player_Input_Forward));
        if (i % 100 == 0) flood.service(1);
    }
    ASSERT_TRUE(wait_until([&] { return session.stats.inputs_received.load() >= 2500; }));
    EXPECT_GE(session.stats.inputs_dropped.load(), 1500u);
    ASSERT_TRUE(wait_until([&] { return log.contains("inputs of clients that sent faster than the game takes them"); }));
    // The flood is over once nothing more has come in for a while; a slow build's
    // network thread may still be reading the last of it.
    u64 seen = session.stats.inputs_received.load();
    int quiet_ms = 0;
    ASSERT_TRUE(wait_until([&] {
        u64 now = session.stats.inputs_received.load();
        quiet_ms = now == seen ? quiet_ms + 1 : 0;
        seen = now;
        return quiet_ms >= 300;
    }));
    Player_Network_State_Server* record = server_world.clients[0].record.get();
    EXPECT_EQ(record->inputs_waiting.load(), CLIENT_WAITING_INPUTS_LIMIT);
    frame();  // everything waiting is applied, and the client may send again
    EXPECT_EQ(record->inputs_waiting.load(), 0u);
}
