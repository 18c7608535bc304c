#pragma once
// The window's messages turned into the program's input reports and window state.
#include "platform/window.h"

// Installs the window as the input's platform: its message pump, cursor position
// and client size.
void connect_window_input(Platform_Window* window);
// Pumps the window's messages: close, minimise, focus, keys, mouse and text.
void pump_window_messages(Platform_Window* window);
// In play the cursor is confined, captured and hidden, and motion keeps coming at
// the window's edges; released, it is the plain arrow again.
void set_cursor_captured(Platform_Window* window, bool captured);
// Set from a signal handler: SIGINT and SIGTERM end the loop like a close request.
void install_quit_signals();
bool quit_signal_received();
