/*
 * Creates and adjusts the program's single SDL window, stored in the global main_window. Creation
 * initialises SDL's video and event subsystems first and retries without the Vulkan flag if that
 * attempt fails. The other functions do nothing when the handle is null, so they are safe to call
 * after a failed creation.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "core/log.h"

Platform_Window main_window;

bool create_main_window(Platform_Window* window, s64 width, s64 height, std::string_view title) {
    window->handle = nullptr;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_error("SDL_CreateWindow returned 0: %\n", SDL_GetError());
        return false;
    }
    std::string title_text(title);
    // SDL sizes the window by its client area, so the frame needs no computing here.
    u32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN;
    // The window is placed at (32, 32) on screen rather than centred.
    window->handle = SDL_CreateWindow(title_text.c_str(), 32, 32, int(width), int(height), flags);
    if (!window->handle) {
        // Without a usable Vulkan the window can still open; Vulkan start-up then
        // reports the real reason.
        log_message("SDL could not prepare the window for Vulkan: %\n", SDL_GetError());
        // The retry keeps every other flag and drops only SDL_WINDOW_VULKAN.
        window->handle = SDL_CreateWindow(title_text.c_str(), 32, 32, int(width), int(height), flags & ~SDL_WINDOW_VULKAN);
    }
    if (!window->handle) {
        log_error("SDL_CreateWindow returned 0: %\n", SDL_GetError());
        return false;
    }
    return true;
}

void set_window_title(Platform_Window* window, std::string_view title) {
    // Without a window there is nothing to retitle.
    if (!window->handle) return;
    std::string text(title);
    SDL_SetWindowTitle(window->handle, text.c_str());
}

void toggle_fullscreen(Platform_Window* window, bool fullscreen) {
    // The requested state is logged before the handle check, so it is recorded even when no window
    // exists.
    log_message("desire_fullscreen=%\n", fullscreen);
    if (!window->handle) return;
    SDL_SetWindowFullscreen(window->handle, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void window_client_size(const Platform_Window& window, s64* width, s64* height) {
    int w = 0, h = 0;
    // Width and height stay at 0 when there is no window.
    if (window.handle) SDL_Vulkan_GetDrawableSize(window.handle, &w, &h);
    *width = w;
    *height = h;
}
