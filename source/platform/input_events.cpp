/*
 * Turns keyboard, mouse, text and focus reports from the platform layer into Input_Event records
 * appended to the caller's pending_events buffer, in the order they are reported. The only state
 * kept across calls is raw_key_down, which tells a key's repeat from its first press, and
 * pointer_speed, which scales relative motion. A single mouse report can produce several events:
 * motion first, then presses, then releases, then vertical and horizontal wheel.
 */
#include "platform/input_events.h"

namespace {

void append(Input_Reports* reports, Input_Event event) { reports->pending_events.push_back(event); }

}  // namespace

void input_report_mouse(Input_Reports* reports, const Raw_Mouse_Report& report) {
    Input_Event event;
    if (report.absolute_coordinates) {
        event.type = Input_Event_Type::Mouse_Absolute;
        // The absolute position travels in the mouse_delta member of the union, so readers must
        // check the type before treating it as a delta.
        event.mouse_delta = {f32(report.last_x), f32(report.last_y)};
        append(reports, event);
    } else if (report.last_x != 0 || report.last_y != 0) {
        event.type = Input_Event_Type::Mouse_Move;
        // Raw counts scaled by the pointer speed, without acceleration.
        event.mouse_delta = {f32(report.last_x) / 65536.0f * f32(reports->pointer_speed), f32(report.last_y) / 65536.0f * f32(reports->pointer_speed)};
        append(reports, event);
    }
    // Pass 0 handles presses and pass 1 releases, so a report with both bits set for one button
    // yields a press followed by its release.
    for (int pass = 0; pass < 2; pass += 1) {
        u8 bits = pass == 0 ? report.buttons_down : report.buttons_up;
        // Only bits 0 to 4 are read, so higher bits in the masks are ignored.
        for (u8 button = 1; button <= 5; button += 1) {
            if (!(bits & (1u << (button - 1)))) continue;
            Input_Event press;
            press.type = Input_Event_Type::Mouse_Button;
            press.mouse_button = {button, pass == 0 ? u64(Key_Pressed) : u64(0)};
            append(reports, press);
        }
    }
    if (report.wheel_vertical != 0) {
        Input_Event wheel;
        wheel.type = Input_Event_Type::Mouse_Wheel;
        wheel.mouse_wheel = {0, report.wheel_vertical};
        append(reports, wheel);
    }
    if (report.wheel_horizontal != 0) {
        Input_Event wheel;
        wheel.type = Input_Event_Type::Mouse_Wheel;
        wheel.mouse_wheel = {report.wheel_horizontal, 0};
        append(reports, wheel);
    }
}

void input_report_key(Input_Reports* reports, u32 virtual_key, bool down) {
    if (virtual_key >= Key_MAX) return;
    Input_Event event;
    event.type = Input_Event_Type::Key;
    if (down) {
        // A down report for a key already marked down is a repeat, so it carries both Key_Pressed
        // and Key_Repeat.
        event.key = {virtual_key, reports->raw_key_down[virtual_key] ? u64(Key_Pressed | Key_Repeat) : u64(Key_Pressed)};
        reports->raw_key_down[virtual_key] = 1;
    } else {
        reports->raw_key_down[virtual_key] = 0;
        event.key = {virtual_key, 0};
    }
    append(reports, event);
}

void input_report_character(Input_Reports* reports, u32 c) {
    // These code points are dropped before encoding.
    if (c == 8 || c == 9 || c == 13 || c == 17 || c == 27) return;
    // Values above the Unicode range and UTF-16 surrogate halves cannot be encoded as UTF-8, so
    // they produce no event.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;  // not a character
    u8 bytes[4];
    u8 count;
    if (c < 0x80) {
        bytes[0] = u8(c);
        count = 1;
    } else if (c < 0x800) {
        // For example, U+00E9 becomes 0xC3 0xA9, which is stored below as utf8_char 0xA9C3 with
        // count 2.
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
    // Byte i lands in bits 8*i and up, so the first byte sits in the lowest byte of utf8_char.
    for (u8 i = 0; i < count; i += 1) event.text.utf8_char |= u32(bytes[i]) << (8 * i);
    event.text.utf8_count = count;
    append(reports, event);
}

void input_report_focus(Input_Reports* reports, bool focused) {
    Input_Event event;
    event.type = Input_Event_Type::Focus_Change;
    event.is_focused = focused;
    append(reports, event);
}
