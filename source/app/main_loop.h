#pragma once
// The main loop: one pass per displayed frame, fixed 1/64 s game ticks, and the
// switch between the editor and the game.
#include <vector>

#include "app/program_modules.h"
#include "core/tick.h"
#include "entity/world.h"
#include "game/input.h"


struct Main_Loop_State {
    bool quit_requested = false;
    bool is_minimized = false;
    bool mode_switch_requested = false;
    bool fullscreen_toggle_requested = false;
    bool show_debug_lines = true;  // F3 hides and shows them; the rest of the overlay stays
    s32 client_left = 0, client_top = 0;
    s64 client_width = 1, client_height = 1;
    f32 tick_accumulator = 0;
    s64 ticks_ahead = 5;
    f32 fps_time = 0;
    u32 fps_frames = 0;
    f32 average_fps = 0;
    Ray center_ray, mouse_ray;
    World_Snapshot world_snapshot;
};

// Never destroyed, like the world (it holds the world snapshot during play).
extern Main_Loop_State& loop_state;

// Runs passes until a quit is asked for, calling the procedures in `modules`.
void main_loop();
// One pass: the window's rectangle, the frame's update, the debug lines, the
// drawing, and the creations and brush requests of the frame applied.
void run_frame();
void frame_update();
void switch_app_mode();

// A client's tick correction (follow_tick_adjustment) made on the loop's clock:
// the ticks it moves are added to or taken from the accumulator.
void apply_tick_adjustment(s64 tick_adjustment, s64* ticks_ahead, f32* tick_accumulator);
// Runs the ticks the accumulator holds; returns how many ran.
u32 run_game_ticks();
// The window's input since the last update, taken into the input states.
const std::vector<Input_Event>& read_input();
// Looks at F5 and F1 after a tick or an editor frame.
void check_function_keys();
