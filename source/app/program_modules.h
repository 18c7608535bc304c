#pragma once
// The procedures each module offers the main loop, one record per module. app/
// fills them for the windowed program and for the dedicated server and checks them
// once at start-up; the loop then calls every member as it is. A module a program
// lacks is a record whose procedures do nothing on purpose.
#include <vector>

#include "core/math.h"
#include "platform/input_events.h"
#include "render/frame_extras.h"

struct Window_Procedures {
    // Paces the loop to the display (the server: to its tick clock); may ask the
    // loop to quit or note that the window is minimised.
    void (*wait_for_display)() = nullptr;
    void (*read_client_rect)(s32* left, s32* top, s64* width, s64* height) = nullptr;
    // The window's messages since the last pump, as input reports.
    void (*pump_input)(Input_Reports* reports) = nullptr;
    Vector2 (*cursor_position)() = nullptr;  // client pixels
    void (*toggle_fullscreen)() = nullptr;
    void (*set_window_title)(const char* title) = nullptr;
    void (*capture_cursor)(bool captured) = nullptr;  // clip, capture and hide, or release
};

struct Renderer_Procedures {
    void (*update_cameras)() = nullptr;  // world camera and the mouse rays
    void (*begin_frame)() = nullptr;
    void (*draw_debug_messages)() = nullptr;
    void (*draw_frame)() = nullptr;
    void (*set_clear_color)(Color color) = nullptr;
};

struct Sound_Procedures {
    // After the frame's creations are applied: finished one-shot sounds freed, a
    // lost device noticed.
    void (*end_of_frame)() = nullptr;
};

struct Play_Procedures {
    void (*level_tick)(const std::vector<Input_Event>& events) = nullptr;
    void (*submit_game_entities)(f32 alpha) = nullptr;
    void (*stop_level_sounds)() = nullptr;  // on leaving play
};

struct Editor_Procedures {
    void (*editor_update)(const std::vector<Input_Event>& events) = nullptr;
    void (*editor_frame)() = nullptr;
};

struct Network_Procedures {
    void (*network_start)() = nullptr;
    void (*network_stop)() = nullptr;
    // In play, before the tick corrections: what the network received joins the world.
    void (*before_game_ticks)() = nullptr;
    // The client's pending tick corrections, written by its network thread.
    s64 (*take_tick_adjustment)() = nullptr;
    // After each game tick, with the tick that ran.
    void (*after_game_tick)(u64 tick) = nullptr;
};

struct Program_Modules {
    Window_Procedures window;
    Renderer_Procedures renderer;
    Sound_Procedures sound;
    Play_Procedures play;
    Editor_Procedures editor;
    Network_Procedures network;
};

// What the main loop calls: the program's records once the start-up check passed,
// records that do nothing before.
extern Program_Modules modules;

// True when every member of every record is set; otherwise logs an error naming
// each missing procedure and its module.
bool check_program_modules(const Program_Modules& records);
// The same for what the windowed program hands the frame renderer.
bool check_frame_extras(const Frame_Extras& extras);

// Records whose every procedure does nothing (tests start from these and replace
// what they exercise).
Window_Procedures no_window();
Renderer_Procedures no_renderer();
Sound_Procedures no_sound();
Play_Procedures no_play();
Editor_Procedures no_editor();
Network_Procedures no_network();
Program_Modules idle_program_modules();

// The windowed program's records (app/windowed_modules.cpp) and the dedicated
// server's (app/headless.cpp); the network's are shared (app/network_modules.cpp).
Program_Modules windowed_program_modules();
Program_Modules headless_program_modules();
Network_Procedures network_procedures();
