#include "game/playback_clock.h"

#include <algorithm>
#include <cmath>

#include "core/tick.h"

namespace {

void measure_window(Playback_Clock* clock) {
    if (clock->arrivals.empty()) return;  // a quiet link keeps what it measured last
    f64 earliest = clock->arrivals[0].offset_seconds;
    for (const State_Arrival& arrival : clock->arrivals) earliest = std::max(earliest, arrival.offset_seconds);
    f64 lateness = 0;
    for (const State_Arrival& arrival : clock->arrivals) lateness += earliest - arrival.offset_seconds;
    clock->earliest_offset = earliest;
    clock->jitter_seconds = lateness / f64(clock->arrivals.size());
    clock->delay_seconds = std::clamp(PLAYBACK_DELAY_BASE_SECONDS + PLAYBACK_DELAY_PER_JITTER * clock->jitter_seconds,
                                      PLAYBACK_DELAY_MIN_SECONDS, PLAYBACK_DELAY_MAX_SECONDS);
}

}  // namespace

void note_state_arrival(Playback_Clock* clock, u64 tick, f64 local_seconds) {
    std::vector<State_Arrival>& arrivals = clock->arrivals;
    f64 offset = f64(tick) * f64(TICK_SECONDS) - local_seconds;
    // A server whose tick moved on over a stall makes every arrival before it look
    // very late: they no longer tell anything about the link.
    if (clock->has_arrivals && offset > clock->earliest_offset + PLAYBACK_SNAP_SECONDS) arrivals.clear();
    size_t stale = 0;
    while (stale < arrivals.size() && arrivals[stale].local_seconds < local_seconds - ARRIVAL_WINDOW_SECONDS) stale += 1;
    if (arrivals.size() - stale >= ARRIVAL_WINDOW_CAPACITY) stale += 1;
    arrivals.erase(arrivals.begin(), arrivals.begin() + s64(stale));
    arrivals.push_back({local_seconds, offset});
    clock->has_arrivals = true;
    measure_window(clock);
}

void advance_playback_clock(Playback_Clock* clock, f64 local_seconds) {
    if (!clock->has_arrivals) return;
    f64 target = local_seconds + clock->earliest_offset - clock->delay_seconds;
    f64 elapsed = std::max(local_seconds - clock->local_seconds, 0.0);
    clock->local_seconds = local_seconds;
    if (!clock->started || std::fabs(target - (clock->server_seconds + elapsed)) > PLAYBACK_SNAP_SECONDS) {
        clock->server_seconds = target;
        clock->started = true;
        return;
    }
    // The error shrinks with a time constant of half a second, the rate never
    // changing by more than the limit: the drawn motion neither jumps nor stops.
    f64 error = target - (clock->server_seconds + elapsed);
    f64 pull = std::clamp(error * 2, -PLAYBACK_MAX_RATE_CHANGE, PLAYBACK_MAX_RATE_CHANGE);
    clock->server_seconds += elapsed * (1 + pull);
}

f64 playback_tick(const Playback_Clock& clock) { return clock.server_seconds * f64(TICKS_PER_SECOND); }
