// A dedicated server process under hostile traffic: malformed and non-finite
// packets, inputs far in the future, UDP garbage and a thousand quick
// connections. The well-behaved client keeps playing and the server's memory
// stays bounded.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "game/player_names.h"
#include "net/net_wire.h"
#include "net/transport.h"
#include "network_test_client.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"

namespace {

u64 resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
    return 0;
}

// The newest state the server sent the client about its own player.
bool newest_state(const Raw_Client& client, Net_Message_Player_State* state) {
    std::vector<Net_Message> states = client.of_type(Net_Message_Type::Player_State);
    if (states.empty()) return false;
    *state = states.back().player_state;
    return true;
}

Net_Message input_message(u64 tick, u8 flags, Vector2 view = {}) {
    Net_Message m;
    m.type = Net_Message_Type::Player_Input;
    m.player_input.tick = tick;
    m.player_input.input = {tick, flags, view};
    return m;
}

// A dedicated server process on a free port, and the transport started in this
// process for the test's clients.
struct Network_Hostile_Run : testing::Test {
    Temporary_Directory directory;
    u16 port = free_udp_port();
    pid_t server = -1;
    Program_Guard guard{0};
    std::string log_path = directory.path + "/log.txt";
    void start(const std::string& more_arguments = "") {
        server = guard.pid = start_test_server(directory.path, port, more_arguments);
        ASSERT_TRUE(server_listens(directory.path));
        ASSERT_TRUE(transport_initialize());
    }
    // A well-behaved client that stays heard, once the server sent its first state.
    void join(Raw_Client* good, Net_Message_Player_State* state) {
        good->keep_heard = true;
        ASSERT_TRUE(good->start_connect(port));
        ASSERT_TRUE(eventually([&] {
            good->service(5);
            return newest_state(*good, state);
        }));
    }
    // Whether held W carries the client's player a metre from `from`; `after` is its newest state.
    bool still_plays(Raw_Client* good, const Net_Message_Player_State& from, Net_Message_Player_State* after) {
        *after = from;
        return eventually([&] {
            good->service(5);
            newest_state(*good, after);
            for (u64 t = after->tick + 2; t < after->tick + 6; t += 1) good->send(input_message(t, Player_Input_Forward));
            Vector3 d = after->position - from.position;
            return std::sqrt(d.x * d.x + d.z * d.z) > 1;
        });
    }
    // SIGTERM; its exit status.
    int stop_server() {
        kill(server, SIGTERM);
        int status = -1;
        EXPECT_TRUE(wait_for_exit(server, &status));
        guard.pid = 0;
        transport_deinitialize();
        return status;
    }
};

}  // namespace

TEST_F(Network_Hostile_Run, MalformedTrafficAndConnectionStormsLeaveTheServerServing) {
    ASSERT_NO_FATAL_FAILURE(start());

    Raw_Client good;
    Net_Message_Player_State state;
    ASSERT_NO_FATAL_FAILURE(join(&good, &state));
    u64 memory_before = resident_kib(server);

    // Malformed packets on a real connection.
    Raw_Client hostile;
    ASSERT_TRUE(hostile.start_connect(port));
    ASSERT_TRUE(eventually([&] {
        hostile.service(5);
        good.service(0);
        return hostile.connected;
    }));
    u8 bytes[NET_MESSAGE_SIZE];
    write_net_message(input_message(state.tick + 10, Player_Input_Forward), bytes);
    std::vector<std::vector<u8>> packets = {
        {}, {3}, std::vector<u8>(bytes, bytes + 127), std::vector<u8>(bytes, bytes + 128), std::vector<u8>(4096, 0xAB),
    };
    packets[3].push_back(0);  // 129 bytes
    for (f32 bad : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity()}) {
        write_net_message(input_message(state.tick + 10, Player_Input_Forward, {bad, 0}), bytes);
        packets.emplace_back(bytes, bytes + NET_MESSAGE_SIZE);
    }
    for (u8 kind = 0; kind < 255; kind += 17) {
        std::vector<u8> garbage(NET_MESSAGE_SIZE);
        for (size_t i = 0; i < garbage.size(); i += 1) garbage[i] = u8(i * 31 + kind);
        garbage[0] = kind;
        packets.push_back(garbage);
    }
    for (int round = 0; round < 50; round += 1) {
        for (const std::vector<u8>& packet : packets) hostile.send_bytes(packet);
        // Inputs far in the future, and for every tick of the window.
        hostile.send(input_message(state.tick + 1000000 + u64(round), Player_Input_Forward));
        hostile.send(input_message(~u64(0) - u64(round), Player_Input_Forward));
        for (u64 t = 0; t < 64; t += 1) hostile.send(input_message(state.tick + t, Player_Input_Jump));
        hostile.service(1);
        good.service(1);
    }
    // Datagrams that are not ENet at all.
    int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    for (int i = 0; i < 2000; i += 1) {
        std::vector<u8> junk(size_t(1 + i % 1500), u8(i));
        ::sendto(raw, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(raw);

    // A thousand connections made and dropped at once.
    int storm_connected = 0;
    for (int i = 0; i < 1000; i += 1) {
        auto quick = std::make_unique<Raw_Client>();
        ASSERT_TRUE(quick->start_connect(port));
        for (int turn = 0; turn < 100 && !quick->connected; turn += 1) {
            quick->service(1);
            if (turn % 10 == 0) good.service(0);
        }

        storm_connected += quick->connected;
        quick->disconnect();
    }
    EXPECT_GT(storm_connected, 900);

    // The good client still plays: held W moves its player.
    Net_Message_Player_State before;
    ASSERT_TRUE(eventually([&] {
        good.service(5);
        return newest_state(good, &before);
    }));
    Net_Message_Player_State after;
    EXPECT_TRUE(still_plays(&good, before, &after));
    EXPECT_FALSE(good.disconnected);
    for (f32 v : {after.position.x, after.position.y, after.position.z}) EXPECT_TRUE(std::isfinite(v));

    u64 memory_after = resident_kib(server);
    EXPECT_LT(memory_after, memory_before + 64 * 1024) << memory_before << " KiB before, " << memory_after << " KiB after";
    EXPECT_EQ(waitpid(server, nullptr, WNOHANG), 0) << "the server ended";

    good.disconnect();
    int status = stop_server();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string log = read_file_or_empty(log_path);
    EXPECT_TRUE(unexpected_error_lines(log).empty()) << log;
}

// Peers that each send one 30 MB reliable packet: the server refuses it at the
// first fragment instead of holding it, and its memory stays where it was. Built
// with AddressSanitizer, every freed packet waits in the sanitizer's quarantine,
// so resident memory grows with what arrives before the peers are dropped; the
// bound there still tells that from holding the 240 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr u64 HELD_KIB_AT_MOST = 64 * 1024;
#else
constexpr u64 HELD_KIB_AT_MOST = 16 * 1024;
#endif
TEST_F(Network_Hostile_Run, HugeReliablePacketsCostTheServerNoMemory) {
    ASSERT_NO_FATAL_FAILURE(start(" --connections-per-address 16"));

    Raw_Client good;
    Net_Message_Player_State state;
    ASSERT_NO_FATAL_FAILURE(join(&good, &state));
    u64 memory_before = resident_kib(server);

    std::vector<std::unique_ptr<Raw_Client>> senders;
    for (int i = 0; i < 8; i += 1) {
        senders.push_back(std::make_unique<Raw_Client>());
        ASSERT_TRUE(senders.back()->start_connect(port));
    }
    ASSERT_TRUE(eventually([&] {
        bool all = true;
        for (auto& sender : senders) {
            sender->service(1);
            all &= sender->connected;
        }
        good.service(0);
        return all;
    }));
    std::vector<u8> huge(30u << 20, 0x5A);
    for (auto& sender : senders) sender->send_bytes(huge, true);
    // Long enough for every fragment the server would take to arrive.
    u64 memory_peak = 0;
    for (int round = 0; round < 300; round += 1) {
        for (auto& sender : senders) sender->service(0);
        good.service(5);
        memory_peak = std::max(memory_peak, resident_kib(server));
    }
    EXPECT_LT(memory_peak, memory_before + HELD_KIB_AT_MOST) << memory_before << " KiB before, at most " << memory_peak << " KiB after";

    // The good client still plays.
    Net_Message_Player_State after;
    EXPECT_TRUE(still_plays(&good, state, &after));

    for (auto& sender : senders) sender->disconnect();
    good.disconnect();
    int status = stop_server();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A connection that sends nothing holds a slot; the server ends it after ten
// seconds and says why, while a client that plays stays.
TEST_F(Network_Hostile_Run, SilentConnectionsAreEndedWithAReason) {
    ASSERT_NO_FATAL_FAILURE(start());

    Raw_Client silent, playing;
    ASSERT_TRUE(silent.start_connect(port));
    ASSERT_TRUE(playing.start_connect(port));
    u64 connected_at = 0;
    ASSERT_TRUE(eventually([&] {
        silent.service(2);
        playing.service(2);
        if (silent.connected && !connected_at) connected_at = clock_now_ns();
        return silent.connected && playing.connected;
    }));
    Net_Message_Player_State state;
    bool ended = eventually(
        [&] {
            silent.service(5);
            playing.service(5);
            if (newest_state(playing, &state)) playing.send(input_message(state.tick + 3, 0));
            return silent.disconnected;
        },
        400);
    ASSERT_TRUE(ended);
    f64 after = seconds_between(connected_at, clock_now_ns());
    EXPECT_GE(after, 9.5);
    EXPECT_LT(after, 13.0);
    EXPECT_EQ(silent.disconnect_reason, u32(Disconnect_Reason::Silent));
    EXPECT_FALSE(playing.disconnected);
    // The line tells the silence as measured by a once-a-second check: 10 s or a little more.
    EXPECT_TRUE(eventually([&] { return read_file_or_empty(log_path).find("nothing came from it for 1") != std::string::npos; }, 100));

    playing.disconnect();
    stop_server();
}

// A client asks for names no screen should show: control characters, an invalid
// byte, a right-to-left override, 300 bytes in one packet, a length beyond the
// message. The other client only ever hears clean names; the asker is told why a
// name was refused.
TEST_F(Network_Hostile_Run, HostileNamesAreCleanedOrRefusedBeforeOtherClientsHearThem) {
    ASSERT_NO_FATAL_FAILURE(start());
    Raw_Client watcher, hostile;
    Net_Message_Player_State state;
    ASSERT_NO_FATAL_FAILURE(join(&watcher, &state));
    ASSERT_NO_FATAL_FAILURE(join(&hostile, &state));
    u16 hostile_id = hostile.of_type(Net_Message_Type::Game_Connect).at(0).game_connect.player_id;
    auto names_heard = [&](u16 id) {
        std::vector<std::string> names;
        for (const Net_Message& m : watcher.of_type(Net_Message_Type::Player_Name))
            if (m.player_name.player_id == id) names.emplace_back(player_name_of(m.player_name));
        return names;
    };

    hostile.send_bytes(std::vector<u8>(300, 'z'), true);
    u8 bytes[NET_MESSAGE_SIZE];
    write_net_message(player_name_message(0, "x"), bytes);
    bytes[10] = PLAYER_NAME_WIRE_BYTES + 1;  // claims more bytes than the message has
    hostile.send_bytes(bytes, true);
    hostile.send(player_name_message(0, "Evil\x1b[2J\x01\xff\xe2\x80\xae"));
    ASSERT_TRUE(eventually([&] {
        watcher.service(5);
        hostile.service(0);
        std::vector<std::string> names = names_heard(hostile_id);
        return !names.empty() && names.back() == "Evil?[2J???";
    })) << read_file_or_empty(log_path);

    // A wish too long is refused, to the asker alone; wishes come a second apart at most.
    std::string too_long(PLAYER_NAME_WIRE_BYTES, 'a');
    u64 next_send = 0;
    ASSERT_TRUE(eventually([&] {
        if (clock_now_ns() >= next_send) {
            hostile.send(player_name_message(0, too_long));
            next_send = clock_now_ns() + 300'000'000;
        }
        hostile.service(5);
        watcher.service(0);
        return !hostile.of_type(Net_Message_Type::Player_Name_Refused).empty();
    })) << read_file_or_empty(log_path);
    EXPECT_EQ(hostile.of_type(Net_Message_Type::Player_Name_Refused)[0].player_name_refused.reason, u8(Player_Name_Refusal::Too_Long));
    EXPECT_TRUE(watcher.of_type(Net_Message_Type::Player_Name_Refused).empty());
    for (const Net_Message& m : watcher.of_type(Net_Message_Type::Player_Name)) {
        std::string name(player_name_of(m.player_name)), cleaned;
        EXPECT_EQ(clean_player_name(name, &cleaned), Player_Name_Refusal::None) << name;
        EXPECT_EQ(cleaned, name);
    }
    EXPECT_EQ(names_heard(hostile_id).back(), "Evil?[2J???");

    watcher.disconnect();
    hostile.disconnect();
    int status = stop_server();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
