/*
 * Turns queued input events into per-update key and mouse-button states and mouse motion.
 * input_update swaps the pending events into the frame list, appends the cursor position, and
 * applies them all. At the start of each update every state is aged, so This_Frame marks only the
 * update in which a change happened.
 */
#include "game/input.h"

Input_State input;

void input_init() {
    input.input_events.reserve(256);
    input.reports.pending_events.reserve(256);
}

namespace {

// A release that follows a press of the same update is held back to the next one.
void apply_press_or_release(u64* state, bool* release_next, bool pressed) {
    // Example of a press and release in one batch: this update reads Pressed|This_Frame, the next
    // reads This_Frame, the one after reads 0, so the press is never missed.
    if (pressed) {
        *state = Pressed | This_Frame;
        *release_next = false;
    } else if (*state == (Pressed | This_Frame)) {
        *release_next = true;
    } else {
        *state = This_Frame;
    }
}

// Clearing This_Frame keeps a held key Pressed; a held-back release then turns it into a
// just-released state.
void age_state(u64* state, bool* release_next) {
    *state &= ~u64(This_Frame);
    if (*release_next) *state = This_Frame;
    *release_next = false;
}

}  // namespace

void input_apply_events(const std::vector<Input_Event>& events, s64 client_width, s64 client_height) {
    // Five mouse buttons; events number them 1 to 5, stored at 0 to 4.
    for (u32 key = 0; key < Key_MAX; key += 1) age_state(&input.keyboard.key[key], &input.key_release_next[key]);
    for (u32 button = 0; button < 5; button += 1) age_state(&input.mouse.buttons[button], &input.button_release_next[button]);
    input.mouse.delta = {0, 0};
    for (const Input_Event& event : events) {
        switch (event.type) {
            case Input_Event_Type::Key: {
                u32 key = event.key.key_code;
                if (key >= Key_MAX) break;
                // Key repeats are ignored; releases are always applied.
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
                // A zero or negative client size is treated as 1 to avoid dividing by zero.
                input.mouse.relative = {event.mouse_delta.x / f32(client_width > 0 ? client_width : 1),
                                        event.mouse_delta.y / f32(client_height > 0 ? client_height : 1)};
                input.mouse.absolute = event.mouse_delta;
                break;
            case Input_Event_Type::Mouse_Absolute:
                // Absolute devices give a delta from the last absolute position, scaled by 0.001.
                input.mouse.delta = (event.mouse_delta - input.mouse.absolute) * 0.001f;
                input.mouse.absolute = event.mouse_delta;
                break;
            default: break;
        }
    }
}

const std::vector<Input_Event>& input_update(Vector2 cursor, s64 client_width, s64 client_height) {
    input.input_events.clear();
    input.input_events.swap(input.reports.pending_events);
    input.reports.pending_events.clear();
    Input_Event where;
    where.type = Input_Event_Type::Mouse_Relative_To_Window;
    where.mouse_delta = cursor;
    // Appended last, so the cursor sets the final relative and absolute positions of this update
    // and is the base for the next Mouse_Absolute delta.
    input.input_events.push_back(where);
    input_apply_events(input.input_events, client_width, client_height);
    return input.input_events;
}

// Held-back releases are cleared too, so none fires after the reset.
void input_reset_states() {
    input.keyboard = {};
    input.mouse = {};
    for (bool& pending : input.key_release_next) pending = false;
    for (bool& pending : input.button_release_next) pending = false;
}

// Only the last focus change in the batch decides the cursor request.
void capture_cursor_on_focus(const std::vector<Input_Event>& events) {
    for (const Input_Event& event : events)
        if (event.type == Input_Event_Type::Focus_Change)
            input.cursor_request = event.is_focused ? Input_State::Cursor_Request::Capture : Input_State::Cursor_Request::Release;
}
