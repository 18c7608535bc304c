#include "game/input.h"

Input_State input;
Input_Platform input_platform;

namespace {

void append(Input_Event event) { input.pending_events.push_back(event); }

}  // namespace

void input_init() {
    input.input_events.reserve(256);
    input.pending_events.reserve(256);
}

void input_report_mouse(const Raw_Mouse_Report& report) {
    Input_Event event;
    if (report.absolute_coordinates) {
        event.type = Input_Event_Type::Mouse_Absolute;
        event.mouse_delta = {f32(report.last_x), f32(report.last_y)};
        append(event);
    } else if (report.last_x != 0 || report.last_y != 0) {
        event.type = Input_Event_Type::Mouse_Move;
        // Raw counts scaled by the pointer speed, without acceleration.
        event.mouse_delta = {f32(report.last_x) / 65536.0f * f32(input.pointer_speed), f32(report.last_y) / 65536.0f * f32(input.pointer_speed)};
        append(event);
    }
    for (int pass = 0; pass < 2; pass += 1) {
        u8 bits = pass == 0 ? report.buttons_down : report.buttons_up;
        for (u8 button = 1; button <= 5; button += 1) {
            if (!(bits & (1u << (button - 1)))) continue;
            Input_Event press;
            press.type = Input_Event_Type::Mouse_Button;
            press.mouse_button = {button, pass == 0 ? u64(Key_Pressed) : u64(0)};
            append(press);
        }
    }
    if (report.wheel_vertical != 0) {
        Input_Event wheel;
        wheel.type = Input_Event_Type::Mouse_Wheel;
        wheel.mouse_wheel = {0, report.wheel_vertical};
        append(wheel);
    }
    if (report.wheel_horizontal != 0) {
        Input_Event wheel;
        wheel.type = Input_Event_Type::Mouse_Wheel;
        wheel.mouse_wheel = {report.wheel_horizontal, 0};
        append(wheel);
    }
}

void input_report_key(u32 virtual_key, bool down) {
    if (virtual_key >= Key_MAX) return;
    Input_Event event;
    event.type = Input_Event_Type::Key;
    if (down) {
        event.key = {virtual_key, input.raw_key_down[virtual_key] ? u64(Key_Pressed | Key_Repeat) : u64(Key_Pressed)};
        input.raw_key_down[virtual_key] = 1;
    } else {
        input.raw_key_down[virtual_key] = 0;
        event.key = {virtual_key, 0};
    }
    append(event);
}

void input_report_character(u32 c) {
    if (c == 8 || c == 9 || c == 13 || c == 17 || c == 27) return;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;  // not a character
    u8 bytes[4];
    u8 count;
    if (c < 0x80) {
        bytes[0] = u8(c);
        count = 1;
    } else if (c < 0x800) {
        bytes[0] = u8(0xC0 | (c >> 6)), bytes[1] = u8(0x80 | (c & 0x3F));
        count = 2;
    } else if (c < 0x10000) {
        bytes[0] = u8(0xE0 | (c >> 12)), bytes[1] = u8(0x80 | ((c >> 6) & 0x3F)), bytes[2] = u8(0x80 | (c & 0x3F));
        count = 3;
    } else {
        bytes[0] = u8(0xF0 | (c >> 18)), bytes[1] = u8(0x80 | ((c >> 12) & 0x3F)), bytes[2] = u8(0x80 | ((c >> 6) & 0x3F)),
        bytes[3] = u8(0x80 | (c & 0x3F));
        count = 4;
    }
    Input_Event event;
    event.type = Input_Event_Type::Text;
    event.text.utf8_char = 0;
    for (u8 i = 0; i < count; i += 1) event.text.utf8_char |= u32(bytes[i]) << (8 * i);
    event.text.utf8_count = count;
    append(event);
}

void input_report_focus(bool focused) {
    Input_Event event;
    event.type = Input_Event_Type::Focus_Change;
    event.is_focused = focused;
    append(event);
}

namespace {

// A release that follows a press of the same update is held back to the next one.
void apply_press_or_release(u64* state, bool* release_next, bool pressed) {
    if (pressed) {
        *state = Pressed | This_Frame;
        *release_next = false;
    } else if (*state == (Pressed | This_Frame)) {
        *release_next = true;
    } else {
        *state = This_Frame;
    }
}

void age_state(u64* state, bool* release_next) {
    *state &= ~u64(This_Frame);
    if (*release_next) *state = This_Frame;
    *release_next = false;
}

}  // namespace

void input_apply_events(const std::vector<Input_Event>& events, s64 client_width, s64 client_height) {
    for (u32 key = 0; key < Key_MAX; key += 1) age_state(&input.keyboard.key[key], &input.key_release_next[key]);
    for (u32 button = 0; button < 5; button += 1) age_state(&input.mouse.buttons[button], &input.button_release_next[button]);
    input.mouse.delta = {0, 0};
    for (const Input_Event& event : events) {
        switch (event.type) {
            case Input_Event_Type::Key: {
                u32 key = event.key.key_code;
                if (key >= Key_MAX) break;
                if (!(event.key.flags & Key_Pressed)) apply_press_or_release(&input.keyboard.key[key], &input.key_release_next[key], false);
                else if (!(event.key.flags & Key_Repeat)) apply_press_or_release(&input.keyboard.key[key], &input.key_release_next[key], true);
                break;
            }
            case Input_Event_Type::Mouse_Button: {
                u8 button = event.mouse_button.button;
                if (button < 1 || button > 5) break;
                apply_press_or_release(&input.mouse.buttons[button - 1], &input.button_release_next[button - 1],
                                       (event.mouse_button.flags & Key_Pressed) != 0);
                break;
            }
            case Input_Event_Type::Mouse_Move: input.mouse.delta = input.mouse.delta + event.mouse_delta; break;
            case Input_Event_Type::Mouse_Relative_To_Window:
                input.mouse.relative = {event.mouse_delta.x / f32(client_width > 0 ? client_width : 1),
                                        event.mouse_delta.y / f32(client_height > 0 ? client_height : 1)};
                input.mouse.absolute = event.mouse_delta;
                break;
            case Input_Event_Type::Mouse_Absolute:
                input.mouse.delta = (event.mouse_delta - input.mouse.absolute) * 0.001f;
                input.mouse.absolute = event.mouse_delta;
                break;
            default: break;
        }
    }
}

const std::vector<Input_Event>& input_update() {
    input.input_events.clear();
    if (input_platform.pump_messages) input_platform.pump_messages();
    input.input_events.swap(input.pending_events);
    input.pending_events.clear();
    Vector2 cursor{};
    if (input_platform.cursor_position) input_platform.cursor_position(&cursor);
    Input_Event where;
    where.type = Input_Event_Type::Mouse_Relative_To_Window;
    where.mouse_delta = cursor;
    input.input_events.push_back(where);
    s64 width = 1, height = 1;
    if (input_platform.client_size) input_platform.client_size(&width, &height);
    input_apply_events(input.input_events, width, height);
    return input.input_events;
}

void input_reset_states() {
    input.keyboard = {};
    input.mouse = {};
    for (bool& pending : input.key_release_next) pending = false;
    for (bool& pending : input.button_release_next) pending = false;
}

void capture_cursor_on_focus(const std::vector<Input_Event>& events) {
    if (!input_platform.capture_cursor) return;
    for (const Input_Event& event : events)
        if (event.type == Input_Event_Type::Focus_Change) input_platform.capture_cursor(event.is_focused);
}
