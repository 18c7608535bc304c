#pragma once
// Keyboard and mouse: the platform's input events become, at each update, the key,
// button and mouse states the game and the editor poll.
#include <vector>

#include "platform/input_events.h"

// Key and button states: 0 up, 1 held, 3 went down in this update, 2 went up.
enum Key_State : u64 { Released = 0, Pressed = 1, This_Frame = 2 };
using Button_State = u64;

struct Keyboard {
    u64 key[Key_MAX] = {};
};

struct Mouse {
    Vector2 absolute;  // window-client pixels
    Vector2 relative;  // 0..1 across the client area
    Vector2 delta;     // motion since the last update
    u64 buttons[5] = {};
};

struct Input_State {
    std::vector<Input_Event> input_events;
    Input_Reports reports;  // filled by the platform between updates
    Keyboard keyboard;
    Mouse mouse;
    // Keys and buttons that went down and up within one update: they count as
    // went down in that update and go up in the next, so a quick tap is never lost.
    bool key_release_next[Key_MAX] = {};
    bool button_release_next[5] = {};
    // A focus change in play asks for the cursor to be captured or released; the
    // main loop passes the request on to the window after the tick.
    enum class Cursor_Request : u8 { None, Capture, Release } cursor_request = Cursor_Request::None;
};

extern Input_State input;

void input_init();

// Takes the events reported since the last update, adds the cursor position (client
// pixels) and derives the states from them.
const std::vector<Input_Event>& input_update(Vector2 cursor, s64 client_width, s64 client_height);
// Applies events to the key and button states and the mouse, as input_update does
// after gathering them (tests feed events through here).
void input_apply_events(const std::vector<Input_Event>& events, s64 client_width, s64 client_height);
// On gaining focus during play the cursor is to be confined, captured and hidden;
// on losing it, released (see Input_State::cursor_request).
void capture_cursor_on_focus(const std::vector<Input_Event>& events);
// The mouse all zero and every key released.
void input_reset_states();
