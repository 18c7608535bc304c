#pragma once
// The program's one window, on SDL2.
#include <string>
#include <string_view>

#include "core/types.h"

struct SDL_Window;

struct Platform_Window {
    SDL_Window* handle = nullptr;  // null when the window could not be created
    bool close_requested = false;
    bool minimized = false;
};

extern Platform_Window main_window;

// Client area width × height at (32, 32), resizable, shown at once. Logs the
// failure with the ERROR flag and leaves the handle empty when there is no display.
bool create_main_window(Platform_Window* window, s64 width, s64 height, std::string_view title);
void set_window_title(Platform_Window* window, std::string_view title);
// Switches between windowed and fullscreen on the window's display.
void toggle_fullscreen(Platform_Window* window, bool fullscreen);
void window_client_size(const Platform_Window& window, s64* width, s64* height);
