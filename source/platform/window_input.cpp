/*
 * Drains SDL's event queue once per pump. Quit requests, window closes and minimise changes become
 * flags on Platform_Window; focus, keys, text, motion, buttons and wheel become calls into the
 * input_report functions. A SIGINT or SIGTERM handler only sets a flag, which the next pump turns
 * into a close request. Cursor capture and position conversion work directly on the window's SDL
 * handle.
 */
#include "platform/window_input.h"

#include <SDL2/SDL.h>
#include <signal.h>

#include <atomic>

#include "platform/keyboard_map.h"

namespace {

// The handler writes only this sig_atomic_t, the one kind of write that is well defined inside a
// signal handler.
volatile sig_atomic_t quit_signal = 0;

void on_quit_signal(int) { quit_signal = 1; }

// SDL buttons other than these five map to 0, and the caller ignores them.
u8 program_button(u8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        case SDL_BUTTON_X1: return 4;
        case SDL_BUTTON_X2: return 5;
        default: return 0;
    }
}

// Decodes UTF-8 text into code points, one report each; malformed bytes are dropped.
void report_text(Input_Reports* reports, const char* text) {
    const u8* at = reinterpret_cast<const u8*>(text);
    while (*at) {
        u32 c = *at;
        // The count of continuation bytes is read from the lead byte; for example, 0xC3 >> 5 is 6,
        // so 0xC3 takes one more byte, and a stray continuation byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) { at += 1; continue; }
        c = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        bool ok = true;
        for (int i = 1; i <= extra; i += 1) {
            // The zero terminator fails this test, so the loop stops before reading past the end
            // of a truncated sequence.
            if ((at[i] & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (at[i] & 0x3F);
        }
        // After a bad sequence only the lead byte is skipped, so the bytes that follow are
        // examined again as possible lead bytes.
        at += ok ? extra + 1 : 1;
        if (ok) input_report_character(reports, c);
    }
}

}  // namespace

void start_window_input() {
    // Relative mode then delivers raw motion instead of warping the cursor.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "0");  // raw motion, no pointer acceleration
    SDL_StartTextInput();
}

// In drawable pixels, the space of the client size, the swapchain and the picking
// image; SDL reports the cursor in window units, which differ on HiDPI displays.
Vector2 window_cursor_position(const Platform_Window& window) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    Vector2 at{f32(x), f32(y)};
    if (!window.handle) return at;
    int window_width = 0, window_height = 0;
    SDL_GetWindowSize(window.handle, &window_width, &window_height);
    s64 drawable_width = 0, drawable_height = 0;
    window_client_size(window, &drawable_width, &drawable_height);
    if (window_width > 0 && window_height > 0)
        at = {at.x * f32(drawable_width) / f32(window_width), at.y * f32(drawable_height) / f32(window_height)};
    return at;
}

void pump_window_messages(Platform_Window* window, Input_Reports* reports) {
    SDL_Event event;
    // A signal that arrives during the poll loop is picked up on the next pump.
    if (quit_signal) window->close_requested = true;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: window->close_requested = true; break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: window->close_requested = true; break;
                    case SDL_WINDOWEVENT_MINIMIZED: window->minimized = true; break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED: window->minimized = false; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: input_report_focus(reports, true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: input_report_focus(reports, false); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                u32 key = virtual_key_from_scancode(event.key.keysym.scancode);
                if (key) input_report_key(reports, key, event.type == SDL_KEYDOWN);
                break;
            }
            case SDL_TEXTINPUT: report_text(reports, event.text.text); break;
            case SDL_MOUSEMOTION: {
                Raw_Mouse_Report report;
                // Only relative motion is passed on, so this path never produces Mouse_Absolute
                // events.
                report.last_x = event.motion.xrel;
                report.last_y = event.motion.yrel;
                input_report_mouse(reports, report);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                u8 button = program_button(event.button.button);
                if (!button) break;
                Raw_Mouse_Report report;
                (event.type == SDL_MOUSEBUTTONDOWN ? report.buttons_down : report.buttons_up) = u8(1u << (button - 1));
                input_report_mouse(reports, report);
                break;
            }
            case SDL_MOUSEWHEEL: {
                Raw_Mouse_Report report;
                // When the platform reports flipped scrolling, both axes are negated so that the
                // sign is the same for every user.
                f32 direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                report.wheel_vertical = f32(event.wheel.y) * direction;
                report.wheel_horizontal = f32(event.wheel.x) * direction;
                input_report_mouse(reports, report);
                break;
            }
            default: break;
        }
    }
}

void set_cursor_captured(Platform_Window* window, bool captured) {
    if (!window->handle) return;
    // Grab confines the pointer to the window, relative mode keeps motion coming at its edges, and
    // hiding the cursor completes the captured state.
    SDL_SetWindowGrab(window->handle, captured ? SDL_TRUE : SDL_FALSE);
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(captured ? SDL_DISABLE : SDL_ENABLE);
}

void install_quit_signals() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // Only SIGINT and SIGTERM go to the handler; other signals keep their current handling.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quit_signal_received() { return quit_signal != 0; }
