#pragma once
// The game's fixed step, the tick the simulation is at, and which face the program
// shows: the facts every layer may read.
#include "core/types.h"

constexpr u32 TICKS_PER_SECOND = 64;
constexpr f32 TICK_SECONDS = 1.0f / f32(TICKS_PER_SECOND);
// At most this many ticks run in one frame; a longer frame drops the rest.
constexpr u32 MAX_TICKS_PER_FRAME = 16;

enum class App_Mode : u8 { Editor = 0, Game = 1 };

// The tick the world is at (advanced by the main loop or the server's loop).
extern u64 current_tick;
// Passes of the main loop so far: what a cache that lasts one frame keys on.
extern u64 frame_count;

// Whether this instance holds the authoritative world (a server, windowed or
// dedicated) or follows one as a client. Set at start-up from the command line.
extern bool instance_is_server;

// What the program shows: the editor or play.
extern App_Mode app_mode;

// A client's tick correction from the server, unit by unit: a negative unit takes
// a tick off the lead while it is above one tick, a positive one adds a tick. The
// lead count follows; the result is how many ticks the client's clock moves (the
// server measures the lead from its inputs' arrival, the count only follows it).
s64 follow_tick_adjustment(s64 tick_adjustment, s64* ticks_ahead);
