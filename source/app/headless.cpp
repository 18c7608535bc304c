// The dedicated server: the level in play, 64 ticks a second paced by the clock,
// clients served, until SIGINT or SIGTERM. No window, graphics or sound.
#include <time.h>

#include "app/launch_settings.h"
#include "core/log.h"
#include "app/main_loop.h"
#include "app/program_modules.h"
#include "app/startup_hooks.h"
#include "assets/asset_registry.h"
#include "editor/editor_state.h"
#include "editor/level_files.h"
#include "game/level_tick.h"
#include "platform/clock.h"
#include "platform/window_input.h"

namespace {

u64 next_pass_ns = 0;

// One loop pass per tick length; a late pass runs the ticks it missed.
void wait_for_next_tick() {
    if (quit_signal_received()) loop_state.quit_requested = true;
    u64 now = clock_now_ns();
    constexpr u64 TICK_NS = 1000000000ull / TICKS_PER_SECOND;
    if (next_pass_ns == 0 || now > next_pass_ns + 64 * TICK_NS) next_pass_ns = now;
    if (next_pass_ns > now) {
        u64 wait = next_pass_ns - now;
        timespec duration{time_t(wait / 1000000000ull), long(wait % 1000000000ull)};
        nanosleep(&duration, nullptr);
    }
    next_pass_ns += TICK_NS;
}

}  // namespace

Program_Modules headless_program_modules() {
    Program_Modules m;
    // No window: the loop is paced by the tick clock, and there is no input.
    m.window = no_window();
    m.window.wait_for_display = wait_for_next_tick;
    m.renderer = no_renderer();
    m.sound = no_sound();
    m.play = no_play();
    m.play.level_tick = level_tick;  // nothing is drawn, so no entities are submitted
    m.play.stop_level_sounds = leave_game;
    m.editor = no_editor();
    m.network = network_procedures();
    return m;
}

int run_headless() {
    Program_Modules headless = headless_program_modules();
    if (!check_program_modules(headless)) return 1;
    modules = headless;
    instance_is_server = true;  // a dedicated server has no player of its own
    install_quit_signals();
    graphics_assets_disabled = true;
    read_editor_state_file("editor_state.txt", &editor_state);  // a missing file leaves the defaults
    std::string level = launch_settings.level_name.empty() ? editor_state.loaded_level : launch_settings.level_name;
    if (!load_level(level)) {
        log_error("Could not load the level \"%\"; the server serves an empty world.", level);
    }
    log_message("Headless server on level \"%\"", level);

    switch_app_mode();  // into play: the world is snapshotted and the server thread starts
    main_loop();
    // Clients are told the server is going instead of waiting for a timeout.
    modules.network.network_stop();
    log_message("Headless server stopped.");
    return 0;
}
