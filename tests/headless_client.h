// A client program's game share of the main loop, run by a test without a window:
// the network hand-over, the tick clock and the ticks, as frame_update runs them.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "core/temporary_storage.h"
#include "entity/world.h"
#include "game/level_tick.h"
#include "net/network.h"
#include "platform/clock.h"

struct Headless_Client {
    u64 last_ns = clock_now_ns();
    f32 game_time = 0;
    void frame() {
        u64 now = clock_now_ns();
        f32 delta = f32(seconds_between(last_ns, now));
        last_ns = now;
        game_time += delta;
        loop_state.tick_accumulator += delta;
        network_before_ticks(&current_tick, loop_state.ticks_ahead, game_time);
        apply_tick_adjustment(network_take_tick_adjustment(), &loop_state.ticks_ahead, &loop_state.tick_accumulator);
        while (loop_state.tick_accumulator >= TICK_SECONDS) {
            level_tick({});
            loop_state.tick_accumulator -= TICK_SECONDS;
            current_tick += 1;
        }
        apply_pending_creations();
        reset_temporary_storage();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
};

// The newest position a server run with --report-players logged for player `id`;
// false before any.
inline bool server_position(const std::string& log, int id, Vector3* position) {
    std::string needle = "Player report: id " + std::to_string(id) + " own 0 position ";
    size_t at = log.rfind(needle);
    if (at == std::string::npos) return false;
    std::istringstream line(log.substr(at + needle.size(), 200));
    line >> position->x >> position->y >> position->z;
    return !line.fail();
}
