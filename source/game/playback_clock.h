#pragma once
// The server time a client draws its opponents at: a little behind the newest
// state it could have by now, so that a state on each side of the drawn time has
// nearly always arrived. The delay grows with the spread of the states' arrival
// times, and the clock runs with local time, gently pulled towards its target
// instead of following each arrival.
#include <vector>

#include "core/types.h"

constexpr f64 PLAYBACK_DELAY_BASE_SECONDS = 0.075;
constexpr f64 PLAYBACK_DELAY_PER_JITTER = 2;  // seconds of delay per second of mean lateness
constexpr f64 PLAYBACK_DELAY_MIN_SECONDS = 0.06;
constexpr f64 PLAYBACK_DELAY_MAX_SECONDS = 0.25;
// Arrivals within this much local time make the estimate of the link.
constexpr f64 ARRIVAL_WINDOW_SECONDS = 1;
constexpr size_t ARRIVAL_WINDOW_CAPACITY = 512;
// A clock further than this from its target is set to it (the first state, a
// stall of either side); a nearer one runs at most this much faster or slower.
constexpr f64 PLAYBACK_SNAP_SECONDS = 0.5;
constexpr f64 PLAYBACK_MAX_RATE_CHANGE = 0.1;

struct State_Arrival {
    f64 local_seconds = 0;
    f64 offset_seconds = 0;  // the state's server time minus its local arrival time
};

struct Playback_Clock {
    std::vector<State_Arrival> arrivals;  // oldest first, within the window
    f64 earliest_offset = 0;  // the largest offset of the window: the least delayed arrival
    f64 jitter_seconds = 0;   // mean lateness of the window's arrivals behind the least delayed
    f64 delay_seconds = PLAYBACK_DELAY_BASE_SECONDS;
    f64 server_seconds = 0;   // the server time drawn now
    f64 local_seconds = 0;    // when the clock was last advanced
    bool has_arrivals = false;
    bool started = false;
};

// A state of server tick `tick` arrived at local time `local_seconds`.
void note_state_arrival(Playback_Clock* clock, u64 tick, f64 local_seconds);
// Moves the clock to local time `local_seconds`; nothing before the first arrival.
void advance_playback_clock(Playback_Clock* clock, f64 local_seconds);
// The server tick, with its fraction, drawn now.
f64 playback_tick(const Playback_Clock& clock);
