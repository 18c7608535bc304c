// The network's places in the main loop: started and stopped with play, applied
// before each frame's ticks, the client's tick corrections.
#include "app/launch_settings.h"
#include "app/main_loop.h"
#include "app/program_modules.h"
#include "core/log.h"
#include "app/program_time.h"
#include "game/snowball.h"
#include "net/network.h"
#include "platform/process.h"

namespace {

// The time_seconds at which the next player report is due; starting at 0 makes the first frame
// with reports enabled log one at once.
f32 next_player_report = 0;

void before_game_ticks() {
    // Runs first, so the network can change current_tick and the lead before this frame's ticks
    // read them.
    network_before_ticks(&current_tick, loop_state.ticks_ahead, time_seconds);
    // A period of 0 or less turns off both the burst lines and the player reports.
    f32 every = launch_settings.report_players_seconds;
    // The bursts of the last frame's ticks, reported with the players.
    for (const Snowball_Burst& burst : take_snowball_bursts())
        if (every > 0)
            log_message("Snowball burst: id % tick % at % % % going % % % %", burst.snowball_id, burst.tick, burst.position.x, burst.position.y,
                        burst.position.z, burst.direction.x, burst.direction.y, burst.direction.z, burst.at_player ? "player" : "brush");
    if (every > 0 && time_seconds >= next_player_report) {
        log_player_report();
        if (!instance_is_server) log_message("Client report: tick % lead % ticks", current_tick, loop_state.ticks_ahead);
        // Counted from now, not from the last deadline: with every 5 and a report at 12.3 s, the
        // next is due at 17.3 s.
        next_player_report = time_seconds + every;
    }
}

}  // namespace

Network_Procedures network_procedures() {
    Network_Procedures procedures;
    // Reads launch_settings each time play starts, not when the procedures are built.
    procedures.network_start = [] {
        // An empty player name falls back to the login name.
        std::string name = launch_settings.player_name.empty() ? login_name() : launch_settings.player_name;
        network_start({launch_settings.server_address, launch_settings.server_port, u32(launch_settings.connections_per_address),
                       u32(launch_settings.client_rate), name});
    };
    procedures.network_stop = network_stop;
    procedures.before_game_ticks = before_game_ticks;
    procedures.take_tick_adjustment = network_take_tick_adjustment;
    procedures.after_game_tick = network_after_tick;
    return procedures;
}
