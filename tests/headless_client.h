// A client program's frame without a window: the real frame step with the play and
// the network of a client, and no window, renderer, sound or editor.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "app/program_time.h"
#include "core/temporary_storage.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "game/level_tick.h"
#include "net/network.h"
#include "platform/clock.h"

// What a client program does before it connects: its launch settings, its own copy
// of the level (for its own prediction), a fresh lead and input. False when the
// level does not load.
inline bool prepare_headless_client(const Launch_Settings& settings = {}) {
    launch_settings = settings;
    instance_is_server = false;
    if (!load_level("testing")) return false;
    loop_state.ticks_ahead = 5;
    loop_state.tick_accumulator = 0;
    input_reset_states();
    return true;
}

struct Headless_Client {
    u64 last_ns = clock_now_ns();
    Program_Modules saved_modules = modules;
    App_Mode saved_mode = app_mode;
    Headless_Client() {
        modules = idle_program_modules();
        modules.play.level_tick = level_tick;
        modules.network = network_procedures();
        app_mode = App_Mode::Game;  // the network was started by the test
    }
    ~Headless_Client() {
        modules = saved_modules;
        app_mode = saved_mode;
    }
    void frame() {
        u64 now = clock_now_ns();
        delta_seconds = f32(seconds_between(last_ns, now));
        time_seconds += delta_seconds;
        last_ns = now;
        run_frame();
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
