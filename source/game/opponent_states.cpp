/*
 * Keeps one opponent's received states in tick order in a bounded buffer and samples its pose at a
 * fractional tick. Filing inserts a state in order and refuses duplicate ticks; when the buffer is
 * full, it evicts the oldest state. Dropping trims the states too old to bracket the tick being
 * shown. Sampling holds the oldest state, extrapolates past the newest up to a limit, or
 * interpolates between the two states around the tick.
 */
#include "game/opponent_states.h"

#include <algorithm>
#include <cmath>

#include "core/tick.h"

namespace {

Opponent_Pose pose_of(const Net_Message_Player_State& state, Opponent_Pose_Kind kind) {
    return {state.position, state.velocity, state.external_velocity, state.yaw, state.pitch, kind};
}

bool is_teleport(const Net_Message_Player_State& a, const Net_Message_Player_State& b) {
    f32 seconds = f32(b.tick - a.tick) * TICK_SECONDS;
    return length(b.position - a.position) > TELEPORT_SPEED * seconds + TELEPORT_MARGIN;
}

}  // namespace

f32 yaw_difference(f32 a, f32 b) {
    // Gives the shortest signed turn from a to b in [-180, 180). For a = 170 and b = -170,
    // fmod(-160, 360) is -160; adding 360 gives 200, and subtracting 180 gives 20.
    f32 d = std::fmod(b - a + 180.0f, 360.0f);
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

bool file_opponent_state(Opponent_State_Buffer* buffer, const Net_Message_Player_State& state) {
    std::vector<Net_Message_Player_State>& states = buffer->states;
    auto at = std::lower_bound(states.begin(), states.end(), state.tick,
                               [](const Net_Message_Player_State& s, u64 tick) { return s.tick < tick; });
    if (at != states.end() && at->tick == state.tick) return false;
    if (states.size() >= OPPONENT_STATE_CAPACITY) {
        // When the buffer is full, a state older than every held one is refused rather than
        // evicting a newer one.
        if (at == states.begin()) return false;
        at = states.erase(states.begin());
        // Erasing shifted the elements, so the position is searched again.
        at = std::lower_bound(states.begin(), states.end(), state.tick,
                              [](const Net_Message_Player_State& s, u64 tick) { return s.tick < tick; });
    }
    states.insert(at, state);
    return true;
}

void drop_opponent_states_before(Opponent_State_Buffer* buffer, f64 tick) {
    std::vector<Net_Message_Player_State>& states = buffer->states;
    // Keeps the last state at or before tick as the start of interpolation. Ticks 10, 12 and 14
    // with tick 13 leave 12 and 14, and at least one state always stays.
    size_t keep_from = 0;
    while (keep_from + 1 < states.size() && f64(states[keep_from + 1].tick) <= tick) keep_from += 1;
    states.erase(states.begin(), states.begin() + s64(keep_from));
}

bool opponent_pose_at(const Opponent_State_Buffer& buffer, f64 tick, Opponent_Pose* pose) {
    const std::vector<Net_Message_Player_State>& states = buffer.states;
    if (states.empty()) return false;
    // Before the oldest state (just after joining): where that state has it.
    if (tick <= f64(states.front().tick)) {
        *pose = pose_of(states.front(), Opponent_Pose_Kind::Held);
        return true;
    }
    const Net_Message_Player_State& newest = states.back();
    if (tick > f64(newest.tick)) {
        // When the gap exceeds the limit, the pose moves only by the limit and is marked held.
        f64 ahead = std::min(tick - f64(newest.tick), EXTRAPOLATION_LIMIT_TICKS);
        *pose = pose_of(newest, ahead < tick - f64(newest.tick) ? Opponent_Pose_Kind::Held : Opponent_Pose_Kind::Extrapolated);
        pose->position += (pose->velocity + pose->external_velocity) * f32(ahead * f64(TICK_SECONDS));
        return true;
    }
    // The search ends at the newest state at the latest, since tick is at most its tick here.
    size_t after = 1;
    while (f64(states[after].tick) < tick) after += 1;
    const Net_Message_Player_State& a = states[after - 1];
    const Net_Message_Player_State& b = states[after];
    // Exactly at b the teleport check is skipped, and t = 1 gives b itself.
    if (f64(b.tick) > tick && is_teleport(a, b)) {
        *pose = pose_of(a, Opponent_Pose_Kind::Held);
        return true;
    }
    // With a at tick 10, b at tick 12 and tick 11.5, t is 0.75.
    f32 t = f32((tick - f64(a.tick)) / f64(b.tick - a.tick));
    pose->position = lerp(a.position, b.position, t);
    pose->velocity = lerp(a.velocity, b.velocity, t);
    pose->external_velocity = lerp(a.external_velocity, b.external_velocity, t);
    pose->yaw = a.yaw + yaw_difference(a.yaw, b.yaw) * t;
    pose->pitch = a.pitch + (b.pitch - a.pitch) * t;
    pose->kind = Opponent_Pose_Kind::Interpolated;
    return true;
}
