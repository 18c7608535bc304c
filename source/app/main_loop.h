#pragma once
// The main loop: one pass per displayed frame, fixed 1/64 s game ticks, and the
// switch between the editor and the game.
#include <vector>

#include "core/tick.h"
#include "entity/world.h"
#include "game/input.h"


struct Main_Loop_State {
    bool quit_requested = false;
    bool is_minimized = false;
    bool mode_switch_requested = false;
    bool fullscreen_toggle_requested = false;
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

// What other subsystems do at the loop's fixed points; unset entries are skipped.
struct Main_Loop_Hooks {
    void (*wait_for_display)() = nullptr;             // paces the loop to the display
    void (*read_client_rect)(s32* left, s32* top, s64* width, s64* height) = nullptr;
    void (*toggle_fullscreen)() = nullptr;
    void (*set_window_title)(const char* title) = nullptr;
    void (*capture_cursor)(bool captured) = nullptr;  // clip, capture and hide, or release
    void (*update_cameras)() = nullptr;               // world camera and the mouse rays
    void (*begin_frame)() = nullptr;
    void (*draw_debug_messages)() = nullptr;
    void (*draw_frame)() = nullptr;
    void (*submit_game_entities)(f32 alpha) = nullptr;
    void (*level_tick)(const std::vector<Input_Event>& events) = nullptr;
    void (*editor_update)(const std::vector<Input_Event>& events) = nullptr;
    void (*editor_frame)() = nullptr;
    void (*network_start)() = nullptr;
    void (*network_stop)() = nullptr;
    void (*stop_level_sounds)() = nullptr;
    // The client's pending tick corrections, written by its network thread; null
    // when this instance has no client record.
    s64 (*take_tick_adjustment)() = nullptr;
    // In play, before the tick corrections: what the network received joins the world.
    void (*before_game_ticks)() = nullptr;
    void (*set_clear_color)(Color color) = nullptr;
    void (*end_of_frame)() = nullptr;  // after the frame's creations are applied
};
extern Main_Loop_Hooks loop_hooks;

void main_loop();
void frame_update();
void switch_app_mode();

// One client tick correction after another: a negative unit drops a tick while the
// lead is at least 5, a positive one adds a tick and a unit of lead.
void apply_tick_adjustment(s64 tick_adjustment, s64* ticks_ahead, f32* tick_accumulator);
// Runs the ticks the accumulator holds; returns how many ran.
u32 run_game_ticks();
// Looks at F5 and F1 after a tick or an editor frame.
void check_function_keys();
