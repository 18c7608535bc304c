#pragma once
// The steps of start-up after the command line, each owned by its subsystem.

// The window (and fullscreen when asked) and input.
bool startup_window_and_input();
// Vulkan instance, device and swapchain; false ends the program with status 0.
bool startup_vulkan();
// The render context with its per-frame buffers, and the render targets.
void startup_render_context();
// Audio, pipelines, default textures and font, editor, default assets, the frame
// renderer's procedures (false when one is missing), first mode switch.
bool startup_init();
void run_main_loop();
// The editor state written, the sound stream and its thread stopped.
void shutdown_on_exit();
// A dedicated server without window, graphics or sound, to the end (app/headless.cpp).
int run_headless();
// Scripted players for load tests, headless, to the end (app/bots.cpp).
int run_bots();
