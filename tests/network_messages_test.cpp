// The game message on the wire, the enqueue operations and the filing of inputs.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/tick.h"
#include "app/launch_settings.h"
#include "net/net_wire.h"
#include "game/network_state.h"
#include "game/player_names.h"
#include "net/server_world.h"

namespace {

u32 u32_at(const u8* b, size_t at) { return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24; }
u64 u64_at(const u8* b, size_t at) { return u64(u32_at(b, at)) | u64(u32_at(b, at + 4)) << 32; }
f32 f32_at(const u8* b, size_t at) {
    u32 bits = u32_at(b, at);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

Net_Message player_state_message() {
    Net_Message m;
    m.type = Net_Message_Type::Player_State;
    Net_Message_Player_State& s = m.player_state;
    s.tick = 0x0102030405060708ull;
    s.player_id = 0xBEEF;
    s.position = {1.5f, -2.25f, 3};
    s.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    s.direction = {0, 0, 1};
    s.velocity = {4, 5, 6};
    s.external_velocity = {7, 8, 9};
    s.yaw = 370;
    s.pitch = -60;
    s.input.tick = 77;
    s.input.flags = Player_Input_Forward | Player_Input_Jump;
    s.input.delta_view = {0.5f, -1};
    return m;
}

}  // namespace

TEST(Network_Messages, PlayerStateFieldsSitAtTheirOffsets) {
    u8 b[NET_MESSAGE_SIZE];
    write_net_message(player_state_message(), b);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(u64_at(b, 8), 0x0102030405060708ull);
    EXPECT_EQ(b[16], 0xEF);  // player_id, little-endian
    EXPECT_EQ(b[17], 0xBE);
    EXPECT_EQ(f32_at(b, 20), 1.5f);  // position.x
    EXPECT_EQ(f32_at(b, 44), 0.9f);  // rotation.w
    EXPECT_EQ(f32_at(b, 84), 370.0f);  // yaw
    EXPECT_EQ(f32_at(b, 88), -60.0f);  // pitch
    EXPECT_EQ(u64_at(b, 96), 77u);     // input.tick
    EXPECT_EQ(b[104], Player_Input_Forward | Player_Input_Jump);  // input.flags
    EXPECT_EQ(f32_at(b, 112), -1.0f);  // input.delta_view.y
    for (size_t reserved : {2, 3, 4, 5, 6, 7, 18, 19, 92, 93, 94, 95, 105, 106, 107, 116, 127}) EXPECT_EQ(b[reserved], 0) << reserved;
}

TEST(Network_Messages, EveryKindReadsBackAsWritten) {
    std::vector<Net_Message> messages;
    Net_Message m;
    m.type = Net_Message_Type::Game_Connect;
    m.adjust_tick = -1;
    m.game_connect = {1000, {1, 2, 3}, 65535, NET_PROTOCOL_VERSION};
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Player_Input;
    m.player_input.tick = 42;
    m.player_input.input = {42, Player_Input_Throw, {0.25f, 3}};
    m.player_input.has_acknowledgement = 1;
    m.player_input.opponents_acknowledged = 0xBEEF;
    m.player_input.opponents_acknowledged_before = 0x80000001u;
    messages.push_back(m);
    messages.push_back(player_state_message());
    m = player_state_message();
    m.type = Net_Message_Type::Opponent_State;
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Opponent_Spawn;
    m.opponent_spawn = {{-4, 5, 6}, 2};
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Snowball_State;
    m.snowball_state = {9, 0x00020003, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Snowball_Hit_Player;
    m.snowball_hit_player = {11, 1, 2, 70000, 3};
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Snowball_Thrown;
    m.snowball_thrown = {12, 0x00010004, {1, 2, 3}, {0, 0, 25}};
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Player_Name_Refused;
    m.player_name_refused.reason = u8(Player_Name_Refusal::Too_Long);
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Player_Score;
    m.player_score = {9, 70000, 3, 41};
    messages.push_back(m);
    messages.push_back(player_name_message(9, std::string(PLAYER_NAME_WIRE_BYTES, 'n')));
    m = {};
    m.type = Net_Message_Type::Opponent_Leave;
    m.opponent_leave.player_id = 7;
    messages.push_back(m);
    m = {};
    m.type = Net_Message_Type::Opponent_States;
    m.opponent_states.tick = 0x0102030405060708ull;
    m.opponent_states.sequence = 0xA55A;
    m.opponent_states.entry_count = 3;
    for (size_t i = 0; i < OPPONENT_STATES_BYTES; i += 1) m.opponent_states.entries[i] = u8(i * 7 + 1);
    messages.push_back(m);

    for (const Net_Message& written : messages) {
        u8 bytes[NET_MESSAGE_SIZE];
        write_net_message(written, bytes);
        Net_Message read;
        ASSERT_TRUE(read_net_message(bytes, &read)) << int(written.type);
        u8 again[NET_MESSAGE_SIZE];
        write_net_message(read, again);
        EXPECT_EQ(std::memcmp(bytes, again, NET_MESSAGE_SIZE), 0) << int(written.type);
        EXPECT_EQ(read.adjust_tick, written.adjust_tick);
    }
    // A Player_Input carries its tick twice: the message's and the input's.
    u8 bytes[NET_MESSAGE_SIZE];
    write_net_message(messages[1], bytes);
    EXPECT_EQ(u64_at(bytes, 8), 42u);
    EXPECT_EQ(u64_at(bytes, 16), 42u);
    // The acknowledgement after the earlier inputs, the version after the player id.
    EXPECT_EQ(bytes[112], 0xEF);
    EXPECT_EQ(bytes[113], 0xBE);
    EXPECT_EQ(bytes[117], 0x80);
    EXPECT_EQ(bytes[118], 1);
    write_net_message(messages[0], bytes);
    EXPECT_EQ(bytes[30], NET_PROTOCOL_VERSION & 0xFF);
    // Opponent_Leave: kind 11, the id at payload offset 0.
    write_net_message(messages[messages.size() - 2], bytes);
    EXPECT_EQ(bytes[0], 11);
    EXPECT_EQ(bytes[8], 7);
    // Opponent_States: kind 12, the entries' bytes from payload offset 11 to the end.
    write_net_message(messages.back(), bytes);
    EXPECT_EQ(bytes[0], 12);
    EXPECT_EQ(bytes[16], 0x5A);
    EXPECT_EQ(bytes[17], 0xA5);
    EXPECT_EQ(bytes[18], 3);
    EXPECT_EQ(bytes[19], 1);
    EXPECT_EQ(bytes[127], u8(108 * 7 + 1));
    // Player_Name: kind 14, the id, the length and the bytes to the message's end.
    write_net_message(messages[messages.size() - 3], bytes);
    EXPECT_EQ(bytes[0], 14);
    EXPECT_EQ(bytes[8], 9);
    EXPECT_EQ(bytes[10], PLAYER_NAME_WIRE_BYTES);
    EXPECT_EQ(bytes[12], 'n');
    EXPECT_EQ(bytes[123], 'n');
    EXPECT_EQ(bytes[124], 0);
}

TEST(Network_Messages, MalformedPacketsAreRejected) {
    u8 good[NET_MESSAGE_SIZE];
    write_net_message(player_state_message(), good);
    Net_Message untouched;
    untouched.type = Net_Message_Type::Snowball_Hit;
    std::vector<u8> long_packet(good, good + NET_MESSAGE_SIZE);
    long_packet.push_back(0);
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    auto with_float = [&](size_t offset, f32 value) {
        std::vector<u8> b(good, good + NET_MESSAGE_SIZE);
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    std::vector<u8> unknown_kind(good, good + NET_MESSAGE_SIZE);
    unknown_kind[0] = 13;
    std::vector<u8> past_the_kinds = unknown_kind;
    past_the_kinds[0] = NET_MESSAGE_TYPE_COUNT;
    u8 name[NET_MESSAGE_SIZE];
    write_net_message(player_name_message(1, "Red"), name);
    std::vector<u8> name_too_long(name, name + NET_MESSAGE_SIZE);
    name_too_long[10] = PLAYER_NAME_WIRE_BYTES + 1;
    std::vector<Case> cases = {
        {"empty", {}},
        {"short", std::vector<u8>(good, good + 127)},
        {"long", long_packet},
        {"unknown kind", unknown_kind},
        {"kind past the known", past_the_kinds},
        {"name longer than its bytes", name_too_long},
        {"NaN position", with_float(20, std::numeric_limits<f32>::quiet_NaN())},
        {"infinite yaw", with_float(84, std::numeric_limits<f32>::infinity())},
        {"NaN input view", with_float(112, -std::numeric_limits<f32>::quiet_NaN())},
    };
    for (const Case& c : cases) {
        Net_Message read = untouched;
        EXPECT_FALSE(read_net_message(c.bytes, &read)) << c.what;
        EXPECT_EQ(read.type, Net_Message_Type::Snowball_Hit) << c.what;
    }
    // A non-finite value in bytes no field of the kind covers is ignored.
    std::vector<u8> reserved_nan = with_float(124, std::numeric_limits<f32>::quiet_NaN());
    Net_Message read;
    EXPECT_TRUE(read_net_message(reserved_nan, &read));
}

TEST(Network_Messages, ServerEnqueueCarriesAPendingCorrectionOnceAndNeedsAPeer) {
    launch_settings = Launch_Settings{};
    instance_is_server = true;
    Player_Network_State_Server record;
    Net_Message message;
    message.type = Net_Message_Type::Snowball_Hit_Player;
    server_enqueue_message(&record, message);  // no peer: dropped
    EXPECT_TRUE(record.output_message_queue.empty());

    record.peer = reinterpret_cast<_ENetPeer*>(&record);
    record.tick_adjustment = -1;
    server_enqueue_message(&record, message);
    server_enqueue_message(&record, message);
    std::vector<Net_Message> sent = take_output_messages(&record);
    ASSERT_EQ(sent.size(), 2u);
    u8 bytes[NET_MESSAGE_SIZE];
    write_net_message(sent[0], bytes);
    EXPECT_EQ(bytes[1], 0xFF);
    write_net_message(sent[1], bytes);
    EXPECT_EQ(bytes[1], 0);
}

TEST(Network_Messages, InputsAreFiledWithCorrectionsInsideAWindow) {
    struct Case {
        u64 tick;
        s16 correction;
        bool stored;
    };
    const u64 now = 1000;
    const Case cases[] = {
        {999, +1, false},  {1000, +1, false}, {1001, 0, true},     {1006, 0, true},
        {1007, 0, true},   {1064, 0, true},   {1065, -1, false},   {u64(-1), -1, false},
    };
    for (const Case& c : cases) {
        Player_Network_State_Server record;
        file_player_input(&record, {c.tick, Player_Input_Forward, {}}, now);
        EXPECT_EQ(record.tick_adjustment, c.correction) << c.tick;
        EXPECT_EQ(record.input_buffer.size(), c.stored ? 1u : 0u) << c.tick;
    }
    // A turn no hand makes is dropped whole, on time or late: reused every tick it would
    // run the yaw to infinity.
    for (u64 tick : {now + 1, now - 1}) {
        Player_Network_State_Server record;
        file_player_input(&record, {tick, Player_Input_Forward, {0, 1e30f}}, now);
        EXPECT_TRUE(record.input_buffer.empty());
        EXPECT_EQ(record.late_delta_view, (Vector2{0, 0}));
        EXPECT_EQ(record.tick_adjustment, 0);
    }
    // However many a client sends, the buffer holds at most one input per tick of the window.
    Player_Network_State_Server record;
    for (int round = 0; round < 3; round += 1)
        for (u64 t = now + 1; t <= now + 200; t += 1) file_player_input(&record, {t, u8(round), {}}, now);
    EXPECT_EQ(record.input_buffer.size(), INPUT_BUFFER_CAPACITY);
    for (const Player_Input& input : record.input_buffer) EXPECT_EQ(input.flags, 2) << "a later input for a tick replaces the earlier";
}

TEST(Network_Messages, TheLeadShrinksByTheExcessOnlyWhenEveryInputOfAWindowCameEarly) {
    // Server ticks 1000 to 1199; the client's inputs for each, as margins ahead of
    // the server's tick when they arrive. A client that follows the corrections
    // comes to six ahead.
    struct Case {
        const char* name;
        u64 (*margin)(u64 tick);
        bool follows;  // the client takes each correction
        std::vector<s64> corrections;
    };
    const Case cases[] = {
        {"steady, 10 ahead", [](u64) -> u64 { return 10; }, false, {-4, -4, -4, -4, -4, -4}},
        {"10 ahead, following", [](u64) -> u64 { return 10; }, true, {-4}},
        {"after a stall, 60 ahead", [](u64) -> u64 { return 60; }, true, {-54}},
        {"steady, 6 ahead", [](u64) -> u64 { return 6; }, false, {}},
        // A slow client: a burst every 16 ticks whose first input is 2 ahead.
        {"bursts", [](u64 tick) -> u64 { return 2 + tick % 16 * 2; }, false, {}},
    };
    for (const Case& c : cases) {
        Player_Network_State_Server record;
        std::vector<s64> corrections;
        s64 taken = 0;
        for (u64 tick = 1000; tick < 1200; tick += 1) {
            file_player_input(&record, {tick + c.margin(tick) + u64(taken), Player_Input_Forward, {}}, tick);
            EXPECT_LE(record.tick_adjustment, 0) << c.name;
            if (record.tick_adjustment != 0) corrections.push_back(record.tick_adjustment);
            if (c.follows) taken += record.tick_adjustment;
            record.tick_adjustment = 0;  // it rides on the next message
        }
        EXPECT_EQ(corrections, c.corrections) << c.name;
    }
}

// Input messages that repeat the inputs before their own: whichever messages the
// link loses (short of nine in a row), the server files every input once, on time
// or as a late throw and turn, and a loss never counts against the client's lead.
TEST(Network_Messages, RepeatedInputsMakeUpForLostMessagesAndAreFiledOnce) {
    // The client's inputs for ticks 1000..1039: a turn of one degree on every tick,
    // a throw on 1010 and 1030; each message repeats the eight before it.
    auto message_for = [](u64 tick) {
        Net_Message_Player_Input m;
        m.tick = tick;
        auto input_of = [](u64 t) { return Player_Input{t, u8(Player_Input_Forward | (t == 1010 || t == 1030 ? Player_Input_Throw : 0)), {0, 1}}; };
        m.input = input_of(tick);
        for (u32 i = 0; i < EARLIER_INPUT_COUNT && tick - 1 - i >= 1000; i += 1) {
            Player_Input earlier = input_of(tick - 1 - i);
            m.earlier_flags[i] = earlier.flags;
            m.earlier_delta_view[i] = earlier.delta_view;
            m.earlier_count = u8(i + 1);
        }
        return m;
    };
    struct Case {
        const char* name;
        std::vector<u64> lost;
    };
    const Case cases[] = {
        {"none lost", {}},
        {"every other one", {1001, 1003, 1005, 1007, 1009, 1011, 1013, 1015, 1017, 1019}},
        {"the throws and the seven after the first", {1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player_Network_State_Server record;
        // Each message arrives 3 ticks ahead of the server, which then runs its tick
        // on what it has filed, as choose_input takes it.
        u64 throws = 0;
        f32 turned = 0;
        for (u64 server_tick = 997; server_tick < 1037; server_tick += 1) {
            u64 sent = server_tick + 3;
            if (std::find(c.lost.begin(), c.lost.end(), sent) == c.lost.end()) file_player_input_message(&record, message_for(sent), server_tick);
            EXPECT_EQ(record.tick_adjustment, 0) << "after " << sent;
            auto found = std::find_if(record.input_buffer.begin(), record.input_buffer.end(), [&](const Player_Input& in) { return in.tick == server_tick; });
            Player_Input used = record.last_player_input;
            if (found != record.input_buffer.end()) {
                used = *found;
                record.input_buffer.erase(found);
            }
            if (server_tick >= 1000) {
                throws += (used.flags & Player_Input_Throw) ? 1 : 0;
                turned += used.delta_view.y;
            }
            throws += record.late_throw ? 1 : 0;
            turned += record.late_delta_view.y;
            record.late_throw = false;
            record.late_delta_view = {};
            record.last_player_input = used;
            record.last_player_input.flags = u8(used.flags & ~Player_Input_Throw);
            record.last_player_input.delta_view = {};
        }
        EXPECT_EQ(throws, 2u);
        EXPECT_FLOAT_EQ(turned, 37.0f);  // ticks 1000 .. 1036, each once
    }
}
