// Opponents packed several to a message: what a state keeps through the packing,
// changes read against the states a reader holds, malformed entries refused, and
// the server's relay keeping a client's budget while every opponent stays fresh.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "net/net_wire.h"
#include "net/opponent_packing.h"
#include "net/opponent_relay.h"

namespace {

Net_Message_Player_State state_of(Vector3 position, Vector3 velocity, f32 yaw, f32 pitch, Vector3 external = {}, u8 flags = 0) {
    Net_Message_Player_State s;
    s.position = position;
    s.velocity = velocity;
    s.external_velocity = external;
    s.yaw = yaw;
    s.pitch = pitch;
    s.input.flags = flags;
    return s;
}

f32 yaw_gap(f32 a, f32 b) { return std::fabs(std::remainder(a - b, 360.0f)); }

// Through the wire form, as a message travels.
Net_Message_Opponent_States over_the_wire(const Net_Message& message) {
    u8 bytes[NET_MESSAGE_SIZE];
    write_net_message(message, bytes);
    Net_Message read;
    EXPECT_TRUE(read_net_message(bytes, &read));
    return read.opponent_states;
}

}  // namespace

TEST(Opponent_Packing, StatesKeepTheirValuesWithinAStep) {
    const f32 NaN = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        const char* what;
        Net_Message_Player_State in;
        Net_Message_Player_State expected;
    };
    const Case cases[] = {
        {"walking", state_of({12.34f, 0.1f, -56.78f}, {7.07f, 0, -7.07f}, 45, -10, {}, Player_Input_Forward),
         state_of({12.34f, 0.1f, -56.78f}, {7.07f, 0, -7.07f}, 45, -10, {}, Player_Input_Forward)},
        {"knocked back, falling", state_of({-3, 25, 4}, {0, -60, 0}, -179.9f, 89, {19.5f, 1, -3}),
         state_of({-3, 25, 4}, {0, -60, 0}, -179.9f, 89, {19.5f, 1, -3})},
        {"a yaw grown over many turns", state_of({}, {}, 3600 + 30, 0), state_of({}, {}, 30, 0)},
        {"beyond the limits: held there", state_of({40000, -40000, 0}, {200, -200, 0}, 0, 0), state_of({32768, -32768, 0}, {128, -128, 0}, 0, 0)},
        {"not a number: zero", state_of({NaN, 1, 1}, {NaN, 0, 0}, NaN, NaN), state_of({0, 1, 1}, {0, 0, 0}, 0, 0)},
    };
    for (const Case& c : cases) {
        Net_Message_Player_State out = unpack_opponent(pack_opponent(c.in), 7, 1234);
        EXPECT_EQ(out.player_id, 7) << c.what;
        EXPECT_EQ(out.tick, 1234u) << c.what;
        EXPECT_LE(length(out.position - c.expected.position), 0.006f) << c.what;  // half a step on each axis
        EXPECT_LE(length(out.velocity - c.expected.velocity), 0.006f) << c.what;
        EXPECT_LE(length(out.external_velocity - c.expected.external_velocity), 0.006f) << c.what;
        EXPECT_LE(yaw_gap(out.yaw, c.expected.yaw), 0.01f) << c.what;
        EXPECT_NEAR(out.pitch, c.expected.pitch, 0.004f) << c.what;
        EXPECT_EQ(out.input.flags, c.expected.input.flags) << c.what;
    }
}

TEST(Opponent_Packing, ChangesAreReadAgainstTheStateTheReaderHolds) {
    Packed_Opponent before = pack_opponent(state_of({1, 0, 1}, {5, 0, 0}, 90, 5, {}, Player_Input_Forward));
    Packed_Opponent after = before;
    after.position[0] += 20;  // a step on, nothing else changed
    EXPECT_LT(opponent_entry_size(after, &before), opponent_entry_size(after, nullptr));
    EXPECT_EQ(opponent_entry_size(before, &before), 4u);  // id, bits and age: nothing changed

    Opponent_Baseline_Map reader;
    std::vector<Read_Opponent> read;
    Opponent_States_Writer writer;
    begin_opponent_states(&writer, 100, 10);
    ASSERT_TRUE(append_opponent_entry(&writer, 3, before, nullptr, 0));
    ASSERT_TRUE(append_opponent_entry(&writer, 4, before, nullptr, 0));
    ASSERT_EQ(read_opponent_states(over_the_wire(writer.message), &reader, &read), Opponent_States_Reading::Whole);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].state, before);

    // Message 12 changes what message 10 brought (two back); opponent 5 was never
    // sent, so its change cannot be read, while the others are.
    begin_opponent_states(&writer, 102, 12);
    ASSERT_TRUE(append_opponent_entry(&writer, 3, after, &before, 2));
    ASSERT_TRUE(append_opponent_entry(&writer, 5, after, &before, 2));
    ASSERT_TRUE(append_opponent_entry(&writer, 4, before, &before, 2));
    ASSERT_EQ(read_opponent_states(over_the_wire(writer.message), &reader, &read), Opponent_States_Reading::Incomplete);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].player_id, 3);
    EXPECT_EQ(read[0].state, after);
    EXPECT_EQ(read[1].player_id, 4);
    EXPECT_EQ(read[1].state, before);

    // A reader holds the last few states of each opponent; older ones are gone.
    for (u16 sequence = 13; sequence < 13 + OPPONENT_BASELINE_DEPTH; sequence += 1) {
        begin_opponent_states(&writer, sequence, sequence);
        ASSERT_TRUE(append_opponent_entry(&writer, 3, after, nullptr, 0));
        ASSERT_EQ(read_opponent_states(writer.message.opponent_states, &reader, &read), Opponent_States_Reading::Whole);
    }
    u16 next = u16(13 + OPPONENT_BASELINE_DEPTH);
    begin_opponent_states(&writer, next, next);
    ASSERT_TRUE(append_opponent_entry(&writer, 3, after, &before, u8(next - 12)));
    EXPECT_EQ(read_opponent_states(writer.message.opponent_states, &reader, &read), Opponent_States_Reading::Incomplete);
    begin_opponent_states(&writer, next, next);
    ASSERT_TRUE(append_opponent_entry(&writer, 3, before, &after, u8(OPPONENT_BASELINE_DEPTH)));
    EXPECT_EQ(read_opponent_states(writer.message.opponent_states, &reader, &read), Opponent_States_Reading::Whole);
    EXPECT_EQ(read[0].state, before);
}

TEST(Opponent_Packing, MalformedEntriesAreRefusedAndLeaveNoTrace) {
    Packed_Opponent some = pack_opponent(state_of({1, 2, 3}, {1, 0, 0}, 10, 0));
    Opponent_States_Writer writer;
    begin_opponent_states(&writer, 5, 1);
    ASSERT_TRUE(append_opponent_entry(&writer, 9, some, nullptr, 0));
    const Net_Message_Opponent_States good = writer.message.opponent_states;
    struct Case {
        const char* what;
        Net_Message_Opponent_States message;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        Net_Message_Opponent_States m = good;
        change(m);
        cases.push_back({what, m});
    };
    with("more entries than bytes", [](Net_Message_Opponent_States& m) { m.entry_count = 200; });
    with("a whole entry without a position", [](Net_Message_Opponent_States& m) { m.entries[2] &= u8(~1); });
    with("a change against itself", [](Net_Message_Opponent_States& m) {
        m.entry_count = 1;
        m.entries[2] = 128 | 8;  // changes of the yaw...
        m.entries[3] = 0;        // ...zero messages back
    });
    with("fields running past the end", [](Net_Message_Opponent_States& m) {
        // Whole entries with every field, 29 bytes each: the fourth finds 22 left.
        m.entry_count = 4;
        for (size_t i = 0; i < OPPONENT_STATES_BYTES; i += 1) m.entries[i] = i % 29 == 2 ? 127 : 0;
    });
    for (const Case& c : cases) {
        Opponent_Baseline_Map reader;
        std::vector<Read_Opponent> read;
        EXPECT_EQ(read_opponent_states(c.message, &reader, &read), Opponent_States_Reading::Malformed) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
        EXPECT_TRUE(reader.empty()) << c.what;
    }
}

TEST(Opponent_Packing, AcknowledgementsNameTheNewestAndThe32Before) {
    Opponent_Acknowledgement ack;
    for (u16 sequence : {u16(65534), u16(65535), u16(0), u16(2), u16(1)}) acknowledge_opponent_states(&ack, sequence);
    Net_Message_Player_Input input;
    write_acknowledgement(ack, &input);
    EXPECT_EQ(acknowledged_sequences(input), (std::vector<u16>{2, 1, 0, 65535, 65534}));
    acknowledge_opponent_states(&ack, 40);  // a jump beyond the window forgets the rest
    write_acknowledgement(ack, &input);
    EXPECT_EQ(acknowledged_sequences(input), (std::vector<u16>{40}));
    acknowledge_opponent_states(&ack, 8);  // 32 back: still named
    acknowledge_opponent_states(&ack, 7);  // 33 back: too old to name
    write_acknowledgement(ack, &input);
    EXPECT_EQ(acknowledged_sequences(input), (std::vector<u16>{40, 8}));
}

// One client of a full server: 49 opponents walking in circles around it, some
// near and in view, over four seconds. Every message is read as the client reads
// it and acknowledged (all but every fifth, as a lossy link loses them).
TEST(Opponent_Relay, AClientsBudgetHoldsAndEveryOpponentStaysFresh) {
    constexpr u32 RATE = DEFAULT_CLIENT_RATE;
    constexpr u64 TICKS = 4 * TICKS_PER_SECOND;
    constexpr u32 OWN_STATE_MESSAGES_PER_TICK = 1;
    Opponent_Relay relay;
    Relay_Viewer viewer{1, {0, 0, 0}, {0, 0, 1}};
    Opponent_Baseline_Map reader;
    Opponent_Acknowledgement ack;
    std::vector<Read_Opponent> read;
    std::vector<Net_Message> messages;
    std::map<u16, std::vector<u64>> heard;  // ticks each opponent was read on
    std::map<u16, Packed_Opponent> truth;
    u64 queued = 0, relay_messages = 0, incomplete = 0;
    for (u64 tick = 1000; tick < 1000 + TICKS; tick += 1) {
        std::vector<Relay_Candidate> candidates;
        for (u16 id = 2; id <= 50; id += 1) {
            f32 radius = id <= 5 ? 5.0f : 40.0f + f32(id);  // four near ones, in front of the viewer
            f32 angle = f32(tick) * 0.02f + f32(id);
            Vector3 at = id <= 5 ? Vector3{radius * std::sin(angle) * 0.3f, 0, radius} : Vector3{radius * std::cos(angle), 0, radius * std::sin(angle)};
            Net_Message_Player_State s = state_of(at, {-std::sin(angle) * 10, 0, std::cos(angle) * 10}, f32(tick % 360), 0, {}, Player_Input_Forward);
            candidates.push_back({id, pack_opponent(s), at});
            truth[id] = candidates.back().state;
        }
        queued += OWN_STATE_MESSAGES_PER_TICK;  // its own state, every tick while it walks
        relay_opponents(&relay, viewer, candidates, tick, RATE, queued, &messages);
        queued += messages.size();
        relay_messages += messages.size();
        for (const Net_Message& message : messages) {
            if (message.opponent_states.sequence % 5 == 0) continue;  // lost on the way
            Opponent_States_Reading reading = read_opponent_states(over_the_wire(message), &reader, &read);
            ASSERT_NE(reading, Opponent_States_Reading::Malformed);
            if (reading == Opponent_States_Reading::Whole) acknowledge_opponent_states(&ack, message.opponent_states.sequence);
            else incomplete += 1;
            for (const Read_Opponent& opponent : read) {
                heard[opponent.player_id].push_back(tick);
                EXPECT_EQ(opponent.state, truth[opponent.player_id]);  // read as the server had it this tick
            }
        }
        Net_Message_Player_Input input;
        write_acknowledgement(ack, &input);
        take_opponent_acknowledgement(&relay, input);
    }
    EXPECT_EQ(incomplete, 0u);
    f64 seconds = f64(TICKS) / TICKS_PER_SECOND;
    f64 bytes_per_second = f64(queued) * WIRE_BYTES_PER_MESSAGE / seconds;
    EXPECT_LE(bytes_per_second, RATE * 1.02) << relay_messages << " opponent messages";
    // Every opponent at least ten times a second (four in five arrive), the near ones more often.
    ASSERT_EQ(heard.size(), 49u);
    f64 least_far = 1e9, least_near = 1e9;
    for (const auto& [id, ticks] : heard) {
        f64 rate = f64(ticks.size()) / seconds;
        if (id <= 5) least_near = std::min(least_near, rate);
        else least_far = std::min(least_far, rate);
    }
    EXPECT_GE(least_far, 10 * 0.8 * 0.95);
    EXPECT_GT(least_near, 1.5 * least_far);
}

TEST(Opponent_Relay, AnOpponentThatLeftStartsAfreshAndAStillOneIsHeardTenTimesASecond) {
    Opponent_Relay relay;
    Relay_Viewer viewer{1, {}, {0, 0, 1}};
    Packed_Opponent standing = pack_opponent(state_of({3, 0, 3}, {}, 0, 0));
    std::vector<Relay_Candidate> candidates = {{2, standing, {3, 0, 3}}};
    std::vector<Net_Message> messages;
    Opponent_Baseline_Map reader;
    Opponent_Acknowledgement ack;
    std::vector<Read_Opponent> read;
    u64 queued = 0, sent_ticks = 0;
    for (u64 tick = 1; tick <= 64; tick += 1) {
        relay_opponents(&relay, viewer, candidates, tick, DEFAULT_CLIENT_RATE, queued, &messages);
        queued += messages.size();
        sent_ticks += messages.empty() ? 0 : 1;
        for (const Net_Message& m : messages) {
            ASSERT_EQ(read_opponent_states(m.opponent_states, &reader, &read), Opponent_States_Reading::Whole);
            acknowledge_opponent_states(&ack, m.opponent_states.sequence);
        }
        Net_Message_Player_Input input;
        write_acknowledgement(ack, &input);
        take_opponent_acknowledgement(&relay, input);
    }
    // Standing still: at least every sixth tick, and as a few bytes of "unchanged".
    EXPECT_GE(sent_ticks, 10u);
    EXPECT_LE(sent_ticks, 12u);
    // It leaves and its id comes back: the first state is whole, for a reader that forgot it too.
    forget_relayed_opponent(&relay, 2);
    reader.erase(2);
    relay_opponents(&relay, viewer, candidates, 65, DEFAULT_CLIENT_RATE, queued, &messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(read_opponent_states(messages[0].opponent_states, &reader, &read), Opponent_States_Reading::Whole);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].state, standing);
}
