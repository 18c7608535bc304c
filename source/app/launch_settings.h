#pragma once
// Settings read from the command line once at start-up.
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "net/opponent_relay.h"

struct Launch_Settings {
    s64 window_width = 1920;
    s64 window_height = 1080;
    bool is_server = true;
    std::string server_address = "localhost";
    std::string player_name;  // `--name`; empty: the login name (the server's "Player N" without one)
    u16 server_port = 7777;
    bool start_fullscreen = false;
    bool is_fullscreen = false;
    std::string graphics_quality;   // "low", "medium" or "high"; empty: chosen from the device
    bool validation = false;        // load the Vulkan validation layer
    // The 3-D scene is drawn at this share of the window's width and height (text
    // and sprites at the full size). `render_scale_text` is what was given; a value
    // outside 0.5 to 1 leaves `render_scale_valid` false and the program refuses it.
    f32 render_scale = 1;
    std::string render_scale_text;
    bool render_scale_valid = true;
    // A dedicated server: no window, no Vulkan, no audio; plays `level_name`
    // (empty: the level the editor state names).
    bool headless = false;
    std::string level_name;
    s64 connections_per_address = 8;  // a server accepts at most this many clients from one address
    s64 client_rate = DEFAULT_CLIENT_RATE;  // bytes a second a server sends each client at most
    // Headless bots for load tests (`--bot`, `--bots N`) with the first script's seed.
    s64 bot_count = 0;
    s64 bot_seed = 1;

    // Options for tests and tooling, beyond the player-facing ones.
    s64 exit_after_frames = 0;      // 0: run until asked to quit
    std::string screenshot_path;    // write the last composed frame here as PNG
    bool show_help = false;
    f32 report_players_seconds = 0;  // > 0: log every player's position this often in play
};

extern Launch_Settings launch_settings;

// Reads a number the way every numeric option is read: skip blanks and tabs, take
// the first token, read its leading decimal digits; no token or no digits gives 0.
s64 read_option_number(std::string_view argument);

// The share given to --render-scale: a decimal number from 0.5 to 1; false for
// anything else.
bool parse_render_scale(std::string_view text, f32* scale);

// Every argument, the program path included, is examined once, in order.
Launch_Settings parse_command_line(const std::vector<std::string_view>& arguments);

std::string command_line_help();
