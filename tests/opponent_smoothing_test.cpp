// Opponents drawn from a buffer of their states at a playback clock, and the own
// player's corrections blended out: pure procedures over plain records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/tick.h"
#include "game/correction_blend.h"
#include "game/opponent_states.h"
#include "game/playback_clock.h"

namespace {

Net_Message_Player_State state_at(u64 tick, Vector3 position, f32 yaw = 0, Vector3 velocity = {}) {
    Net_Message_Player_State state;
    state.tick = tick;
    state.position = position;
    state.velocity = velocity;
    state.yaw = yaw;
    return state;
}

std::vector<u64> ticks_of(const Opponent_State_Buffer& buffer) {
    std::vector<u64> ticks;
    for (const Net_Message_Player_State& state : buffer.states) ticks.push_back(state.tick);
    return ticks;
}

void expect_near(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

}  // namespace

// States come late, twice, or out of order; the buffer keeps each tick once, in
// order, and a full buffer turns away what is older than all it holds.
TEST(Opponent_Smoothing, TheBufferKeepsEachTickOnceInOrder) {
    Opponent_State_Buffer buffer;
    for (u64 tick : {10, 12, 11, 12, 14, 13, 10}) file_opponent_state(&buffer, state_at(tick, {f32(tick), 0, 0}));
    EXPECT_EQ(ticks_of(buffer), (std::vector<u64>{10, 11, 12, 13, 14}));
    // A duplicate tick keeps the state first filed.
    EXPECT_FALSE(file_opponent_state(&buffer, state_at(12, {99, 0, 0})));
    EXPECT_EQ(buffer.states[2].position.x, 12.0f);

    drop_opponent_states_before(&buffer, 12.5);
    EXPECT_EQ(ticks_of(buffer), (std::vector<u64>{12, 13, 14}));  // 12 is still needed below 13
    drop_opponent_states_before(&buffer, 100);
    EXPECT_EQ(ticks_of(buffer), (std::vector<u64>{14}));  // the newest always stays

    Opponent_State_Buffer full;
    for (u64 tick = 100; tick < 100 + OPPONENT_STATE_CAPACITY; tick += 1) file_opponent_state(&full, state_at(tick, {}));
    EXPECT_FALSE(file_opponent_state(&full, state_at(50, {})));
    EXPECT_TRUE(file_opponent_state(&full, state_at(500, {})));
    EXPECT_EQ(full.states.size(), OPPONENT_STATE_CAPACITY);
    EXPECT_EQ(full.states.front().tick, 101u);
    EXPECT_EQ(full.states.back().tick, 500u);
}

// The pose at a tick: between two states, past the newest on its velocity for a
// short while and then held, a respawn as a jump, and the yaw the short way round.
TEST(Opponent_Smoothing, PosesBetweenAndPastTheStates) {
    Opponent_State_Buffer buffer;
    file_opponent_state(&buffer, state_at(100, {0, 0, 0}, 170, {0, 0, 10}));
    file_opponent_state(&buffer, state_at(102, {0, 0, 0.3125f}, -170, {0, 0, 10}));  // 101 was lost
    file_opponent_state(&buffer, state_at(104, {0, 0, 0.625f}, -170, {0, 0, 10}));
    file_opponent_state(&buffer, state_at(105, {3, 0.1f, 3}, 0));  // respawned
    struct Case {
        f64 tick;
        Vector3 position;
        f32 yaw;
        Opponent_Pose_Kind kind;
    };
    const f32 step = 10 * TICK_SECONDS;
    const Case cases[] = {
        {90, {0, 0, 0}, 170, Opponent_Pose_Kind::Held},  // before the oldest: the oldest
        {100, {0, 0, 0}, 170, Opponent_Pose_Kind::Held},
        {101, {0, 0, step}, -180, Opponent_Pose_Kind::Interpolated},  // across the lost state, and across ±180
        {101.5, {0, 0, 1.5f * step}, -175, Opponent_Pose_Kind::Interpolated},
        {102, {0, 0, 2 * step}, -170, Opponent_Pose_Kind::Interpolated},
        {104.5, {0, 0, 0.625f}, -170, Opponent_Pose_Kind::Held},  // no flight to the spawn point
        {105, {3, 0.1f, 3}, 0, Opponent_Pose_Kind::Interpolated},
        {110, {3, 0.1f, 3}, 0, Opponent_Pose_Kind::Extrapolated},  // standing: stays
    };
    for (const Case& c : cases) {
        Opponent_Pose pose;
        ASSERT_TRUE(opponent_pose_at(buffer, c.tick, &pose));
        expect_near(pose.position, c.position, "position");
        EXPECT_NEAR(std::fmod(pose.yaw + 540.0f, 360.0f) - 180.0f, c.yaw, 1e-3f) << c.tick;
        EXPECT_EQ(pose.kind, c.kind) << c.tick;
    }

    // Walking when the states stop: on at its speed for 125 ms, then standing.
    Opponent_State_Buffer walking;
    file_opponent_state(&walking, state_at(200, {0, 0, 0}, 0, {0, 0, 10}));
    Opponent_Pose pose;
    ASSERT_TRUE(opponent_pose_at(walking, 204, &pose));
    expect_near(pose.position, {0, 0, 4 * step}, "extrapolated");
    EXPECT_EQ(pose.kind, Opponent_Pose_Kind::Extrapolated);
    for (f64 tick : {208.5, 230.0, 900.0}) {
        ASSERT_TRUE(opponent_pose_at(walking, tick, &pose));
        expect_near(pose.position, {0, 0, f32(EXTRAPOLATION_LIMIT_TICKS) * step}, "held");
        EXPECT_EQ(pose.kind, Opponent_Pose_Kind::Held);
    }
    EXPECT_FALSE(opponent_pose_at(Opponent_State_Buffer{}, 100, &pose));
}

TEST(Opponent_Smoothing, YawDifferencesGoTheShortWayRound) {
    struct Case {
        f32 a, b, difference;
    };
    const Case cases[] = {{0, 10, 10}, {10, 0, -10}, {170, -170, 20}, {-170, 170, -20}, {350, 10, 20}, {-720, 5, 5}, {0, 180, -180}};
    for (const Case& c : cases) EXPECT_NEAR(yaw_difference(c.a, c.b), c.difference, 1e-3f) << c.a << " " << c.b;
}

// The clock draws a little behind the earliest a state can arrive, more so the
// more the arrivals scatter, and keeps running smoothly across a gap.
TEST(Opponent_Smoothing, ThePlaybackClockFollowsTheArrivalsWithADelayForTheirJitter) {
    auto run = [](f64 jitter_seconds, Playback_Clock* clock, std::vector<f64>* steps) {
        // States every tick from a server 40 ms away, late by up to the jitter, so
        // that some overtake others.
        struct Arrival {
            f64 local_seconds;
            u64 tick;
        };
        std::vector<Arrival> arrivals;
        for (u64 i = 0; i < 3 * TICKS_PER_SECOND; i += 1) {
            f64 lateness = jitter_seconds * f64((i * 7919) % 101) / 100;
            arrivals.push_back({f64(i) * f64(TICK_SECONDS) + 0.04 + lateness, 1000 + i});
        }
        std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.local_seconds < b.local_seconds; });
        f64 last = 0;
        for (const Arrival& arrival : arrivals) {
            note_state_arrival(clock, arrival.tick, arrival.local_seconds);
            advance_playback_clock(clock, arrival.local_seconds);
            if (last > 0 && steps) steps->push_back(playback_tick(*clock) - last);
            last = playback_tick(*clock);
        }
    };
    Playback_Clock steady;
    run(0, &steady, nullptr);
    EXPECT_NEAR(steady.delay_seconds, PLAYBACK_DELAY_BASE_SECONDS, 1e-6);
    // The newest state arrived exactly now: it is drawn the delay later.
    EXPECT_NEAR(playback_tick(steady), 1000 + 3 * TICKS_PER_SECOND - 1 - PLAYBACK_DELAY_BASE_SECONDS * TICKS_PER_SECOND, 0.05);

    Playback_Clock jittery;
    std::vector<f64> steps;
    run(0.04, &jittery, &steps);
    EXPECT_GT(jittery.jitter_seconds, 0.015);
    EXPECT_GT(jittery.delay_seconds, PLAYBACK_DELAY_BASE_SECONDS + 0.03);
    EXPECT_LT(jittery.delay_seconds, PLAYBACK_DELAY_MAX_SECONDS);
    // The drawn time never goes back, whatever order the arrivals came in.
    for (f64 s : steps) EXPECT_GE(s, 0.0);

    // Arrivals stop for a second: the clock runs on with local time.
    f64 before = playback_tick(steady);
    advance_playback_clock(&steady, steady.local_seconds + 1);
    EXPECT_NEAR(playback_tick(steady) - before, TICKS_PER_SECOND, 0.5);
    // A server tick far ahead (after a stall) sets the clock to it at once.
    note_state_arrival(&steady, 5000, steady.local_seconds);
    advance_playback_clock(&steady, steady.local_seconds);
    EXPECT_NEAR(playback_tick(steady), 5000 - PLAYBACK_DELAY_BASE_SECONDS * TICKS_PER_SECOND, 0.05);

    Playback_Clock silent;
    advance_playback_clock(&silent, 10);
    EXPECT_FALSE(silent.started);
}

// A small correction is drawn away over 100 ms, several adding up; a jump is drawn at once.
TEST(Opponent_Smoothing, CorrectionsFadeOverATenthOfASecondAndJumpsSnap) {
    Visual_Correction correction;
    add_visual_correction(&correction, {0.5f, 0, 0}, 100);
    expect_near(correction_offset_at(correction, 100), {-0.5f, 0, 0}, "at once");
    expect_near(correction_offset_at(correction, 100 + CORRECTION_BLEND_TICKS / 2), {-0.25f, 0, 0}, "half-way");
    expect_near(correction_offset_at(correction, 100 + CORRECTION_BLEND_TICKS), {}, "done");
    expect_near(correction_offset_at(correction, 1000), {}, "long after");

    add_visual_correction(&correction, {0.5f, 0, 0}, 200);
    add_visual_correction(&correction, {0, 0, 0.2f}, 200 + CORRECTION_BLEND_TICKS / 2);
    expect_near(correction_offset_at(correction, 200 + CORRECTION_BLEND_TICKS / 2), {-0.25f, 0, -0.2f}, "added");

    add_visual_correction(&correction, {0, -70, 0}, 300);  // a respawn
    expect_near(correction_offset_at(correction, 300), {}, "snapped");
}
