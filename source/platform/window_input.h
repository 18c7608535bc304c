#pragma once
// The window's messages turned into the program's input reports and window state.
#include "core/math.h"
#include "platform/input_events.h"
#include "platform/window.h"

// Raw mouse motion and text input from now on.
void start_window_input();
// Pumps the window's messages: close and minimise into the window, focus, keys,
// mouse and text into the reports.
void pump_window_messages(Platform_Window* window, Input_Reports* reports);
// The cursor in drawable pixels, the space of the client size, the swapchain and
// the picking image.
Vector2 window_cursor_position(const Platform_Window& window);
// In play the cursor is confined, captured and hidden, and motion keeps coming at
// the window's edges; released, it is the plain arrow again.
void set_cursor_captured(Platform_Window* window, bool captured);
// Set from a signal handler: SIGINT and SIGTERM end the loop like a close request.
void install_quit_signals();
bool quit_signal_received();
