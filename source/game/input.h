#pragma once
// Keyboard and mouse: raw reports become a flat list of input events, and each
// update derives the key, button and mouse states the game and the editor poll.
#include <vector>

#include "core/math.h"

enum Key_Code : u32 {
    Key_Backspace = 8, Key_Tab = 9, Key_Return = 13, Key_Shift = 16, Key_Control = 17, Key_Alt = 18,
    Key_Pause = 19, Key_Caps_Lock = 20, Key_Escape = 27, Key_Space = 32, Key_Page_Up = 33, Key_Page_Down = 34,
    Key_End = 35, Key_Home = 36, Key_Arrow_Left = 37, Key_Arrow_Up = 38, Key_Arrow_Right = 39, Key_Arrow_Down = 40,
    Key_Print_Screen = 44, Key_Insert = 45, Key_Delete = 46, Key_LWin = 91, Key_RWin = 92, Key_Apps = 93,
    Key_Numpad_0 = 96, Key_Multiply = 106, Key_Add = 107, Key_Subtract = 109, Key_Decimal = 110, Key_Divide = 111,
    Key_F1 = 112, Key_F2 = 113, Key_F5 = 116, Key_F8 = 119, Key_F12 = 123, Key_F24 = 135, Key_Num_Lock = 144, Key_Scroll_Lock = 145,
    Key_LShift = 160, Key_RShift = 161, Key_LControl = 162, Key_RControl = 163, Key_LMenu = 164, Key_RMenu = 165,
    Key_Oem_1 = 186, Key_Oem_Plus = 187, Key_Oem_Comma = 188, Key_Oem_Minus = 189, Key_Oem_Period = 190,
    Key_Oem_2 = 191, Key_Oem_3 = 192, Key_Oem_4 = 219, Key_Oem_5 = 220, Key_Oem_6 = 221, Key_Oem_7 = 222,
    Key_Oem_8 = 223, Key_MAX = 224,
};

// Key and button states: 0 up, 1 held, 3 went down in this update, 2 went up.
enum Key_State : u64 { Released = 0, Pressed = 1, This_Frame = 2 };
using Button_State = u64;

enum class Input_Event_Type : u64 {
    Key = 0, Mouse_Button = 1, Mouse_Move = 2, Mouse_Relative_To_Window = 3, Mouse_Absolute = 4,
    Mouse_Wheel = 5, Gamepad_Button = 6, Gamepad_Axis = 7, Text = 8, Focus_Change = 9,
};

enum Key_Event_Flags : u64 { Key_Pressed = 1, Key_Repeat = 2 };

struct Key_Event {
    u32 key_code = 0;
    u64 flags = 0;
};

struct Mouse_Button_Event {
    u8 button = 0;  // 1 left, 2 right, 3 middle, 4 and 5 extra
    u64 flags = 0;  // Key_Pressed when it went down
};

struct Text_Event {
    u32 utf8_char = 0;  // the UTF-8 bytes of one character, little-endian
    u8 utf8_count = 0;
};

struct Input_Event {
    Input_Event_Type type = Input_Event_Type::Key;
    union {
        Key_Event key;
        Mouse_Button_Event mouse_button;
        Vector2 mouse_delta;
        Vector2 mouse_wheel;
        Text_Event text;
        bool is_focused;
    };
    Input_Event() : key{} {}
};
static_assert(sizeof(Input_Event) == 24);

struct Keyboard {
    u64 key[Key_MAX] = {};
};

struct Mouse {
    Vector2 absolute;  // window-client pixels
    Vector2 relative;  // 0..1 across the client area
    Vector2 delta;     // motion since the last update
    u64 buttons[5] = {};
};

// What a platform reports between updates, already in the program's terms.
struct Raw_Mouse_Report {
    bool absolute_coordinates = false;
    s32 last_x = 0, last_y = 0;   // relative counts, or absolute pixels when absolute
    u8 buttons_down = 0;          // bit i: button i + 1 went down
    u8 buttons_up = 0;            // bit i: button i + 1 went up
    f32 wheel_vertical = 0;       // in notches
    f32 wheel_horizontal = 0;
};

struct Input_State {
    std::vector<Input_Event> input_events;
    std::vector<Input_Event> pending_events;
    u8 raw_key_down[Key_MAX] = {};
    s32 pointer_speed = 10;
    Keyboard keyboard;
    Mouse mouse;
    // Keys and buttons that went down and up within one update: they count as
    // went down in that update and go up in the next, so a quick tap is never lost.
    bool key_release_next[Key_MAX] = {};
    bool button_release_next[5] = {};
};

extern Input_State input;

// The platform's side: pump its messages (calling the input_report_* procedures
// below) and tell the cursor position and client size.
struct Input_Platform {
    void (*pump_messages)() = nullptr;
    bool (*cursor_position)(Vector2* client_pixels) = nullptr;
    void (*client_size)(s64* width, s64* height) = nullptr;
    void (*capture_cursor)(bool captured) = nullptr;
};
extern Input_Platform input_platform;

void input_init();
void input_report_mouse(const Raw_Mouse_Report& report);
void input_report_key(u32 virtual_key, bool down);
// One character as a Unicode code point; control characters 8, 9, 13, 17, 27 are dropped.
void input_report_character(u32 code_point);
void input_report_focus(bool focused);

// Gathers the events since the last update and derives the states from them.
const std::vector<Input_Event>& input_update();
// Applies events to the key and button states and the mouse, as input_update does
// after gathering them (tests feed events through here).
void input_apply_events(const std::vector<Input_Event>& events, s64 client_width, s64 client_height);
// On gaining focus during play the cursor is confined, captured and hidden; on
// losing it, released.
void capture_cursor_on_focus(const std::vector<Input_Event>& events);
// The mouse all zero and every key released.
void input_reset_states();
