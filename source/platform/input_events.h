#pragma once
// What a platform reports of the keyboard, the mouse and the focus, as plain input
// events in a buffer its caller owns; the game derives its key and mouse states
// from them.
#include <vector>

#include "core/math.h"

enum Key_Code : u32 {
    Key_Backspace = 8, Key_Tab = 9, Key_Return = 13, Key_Shift = 16, Key_Control = 17, Key_Alt = 18,
    Key_Pause = 19, Key_Caps_Lock = 20, Key_Escape = 27, Key_Space = 32, Key_Page_Up = 33, Key_Page_Down = 34,
    Key_End = 35, Key_Home = 36, Key_Arrow_Left = 37, Key_Arrow_Up = 38, Key_Arrow_Right = 39, Key_Arrow_Down = 40,
    Key_Print_Screen = 44, Key_Insert = 45, Key_Delete = 46, Key_LWin = 91, Key_RWin = 92, Key_Apps = 93,
    Key_Numpad_0 = 96, Key_Multiply = 106, Key_Add = 107, Key_Subtract = 109, Key_Decimal = 110, Key_Divide = 111,
    Key_F1 = 112, Key_F2 = 113, Key_F3 = 114, Key_F5 = 116, Key_F8 = 119, Key_F12 = 123, Key_F24 = 135, Key_Num_Lock = 144, Key_Scroll_Lock = 145,
    Key_LShift = 160, Key_RShift = 161, Key_LControl = 162, Key_RControl = 163, Key_LMenu = 164, Key_RMenu = 165,
    Key_Oem_1 = 186, Key_Oem_Plus = 187, Key_Oem_Comma = 188, Key_Oem_Minus = 189, Key_Oem_Period = 190,
    Key_Oem_2 = 191, Key_Oem_3 = 192, Key_Oem_4 = 219, Key_Oem_5 = 220, Key_Oem_6 = 221, Key_Oem_7 = 222,
    Key_Oem_8 = 223, Key_MAX = 224,
};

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

// What a platform reports between updates, already in the program's terms.
struct Raw_Mouse_Report {
    bool absolute_coordinates = false;
    s32 last_x = 0, last_y = 0;   // relative counts, or absolute pixels when absolute
    u8 buttons_down = 0;          // bit i: button i + 1 went down
    u8 buttons_up = 0;            // bit i: button i + 1 went up
    f32 wheel_vertical = 0;       // in notches
    f32 wheel_horizontal = 0;
};

// The events reported since the input last took them, and what the reports need
// to tell a key's repeat from its first press.
struct Input_Reports {
    std::vector<Input_Event> pending_events;
    u8 raw_key_down[Key_MAX] = {};
    s32 pointer_speed = 10;
};

void input_report_mouse(Input_Reports* reports, const Raw_Mouse_Report& report);
void input_report_key(Input_Reports* reports, u32 virtual_key, bool down);
// One character as a Unicode code point; control characters 8, 9, 13, 17, 27 are dropped.
void input_report_character(Input_Reports* reports, u32 code_point);
void input_report_focus(Input_Reports* reports, bool focused);
