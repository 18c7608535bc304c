/*
 * Maps an SDL physical scancode to the program's virtual-key number, which is what
 * input_report_key expects. Letters and digits become their uppercase ASCII codes, function and
 * numpad keys are computed as offsets from contiguous SDL ranges, and every other key is looked up
 * in a switch. Unmapped keys give 0, which the window pump skips.
 */
#include "platform/keyboard_map.h"

#include <SDL2/SDL_scancode.h>

#include "platform/input_events.h"

u32 virtual_key_from_scancode(int scancode) {
    // SDL's A to Z scancodes are contiguous, so the offset is added to 'A'; for example
    // SDL_SCANCODE_C gives 67.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return u32('A' + (scancode - SDL_SCANCODE_A));
    // SDL places scancode 0 after 9 rather than before 1, so only 1 to 9 form a range and 0 is
    // handled on its own.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return u32('1' + (scancode - SDL_SCANCODE_1));
    if (scancode == SDL_SCANCODE_0) return '0';
    // F1 to F12 map to 112 to 123.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return Key_F1 + u32(scancode - SDL_SCANCODE_F1);
    // F13 continues at Key_F1 + 12 = 124, so F24 gives 135, which is Key_F24.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return Key_F1 + 12 + u32(scancode - SDL_SCANCODE_F13);
    // SDL's KP_1 to KP_9 map to 97 to 105, directly after Key_Numpad_0 (96); keypad 0 is listed
    // separately because SDL numbers it after keypad 9.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return Key_Numpad_0 + 1 + u32(scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
        case SDL_SCANCODE_BACKSPACE: return Key_Backspace;
        case SDL_SCANCODE_TAB: return Key_Tab;
        // The keypad Enter key and the main Enter key both map to the same number.
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key_Return;
        // Raw keyboard reports name the modifier, not its side.
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return Key_Shift;
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return Key_Control;
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return Key_Alt;
        case SDL_SCANCODE_PAUSE: return Key_Pause;
        case SDL_SCANCODE_CAPSLOCK: return Key_Caps_Lock;
        case SDL_SCANCODE_ESCAPE: return Key_Escape;
        case SDL_SCANCODE_SPACE: return Key_Space;
        case SDL_SCANCODE_PAGEUP: return Key_Page_Up;
        case SDL_SCANCODE_PAGEDOWN: return Key_Page_Down;
        case SDL_SCANCODE_END: return Key_End;
        case SDL_SCANCODE_HOME: return Key_Home;
        case SDL_SCANCODE_LEFT: return Key_Arrow_Left;
        case SDL_SCANCODE_UP: return Key_Arrow_Up;
        case SDL_SCANCODE_RIGHT: return Key_Arrow_Right;
        case SDL_SCANCODE_DOWN: return Key_Arrow_Down;
        case SDL_SCANCODE_PRINTSCREEN: return Key_Print_Screen;
        case SDL_SCANCODE_INSERT: return Key_Insert;
        case SDL_SCANCODE_DELETE: return Key_Delete;
        case SDL_SCANCODE_LGUI: return Key_LWin;
        case SDL_SCANCODE_RGUI: return Key_RWin;
        case SDL_SCANCODE_APPLICATION: return Key_Apps;
        case SDL_SCANCODE_KP_0: return Key_Numpad_0;
        case SDL_SCANCODE_KP_MULTIPLY: return Key_Multiply;
        case SDL_SCANCODE_KP_PLUS: return Key_Add;
        case SDL_SCANCODE_KP_MINUS: return Key_Subtract;
        case SDL_SCANCODE_KP_PERIOD: return Key_Decimal;
        case SDL_SCANCODE_KP_DIVIDE: return Key_Divide;
        case SDL_SCANCODE_NUMLOCKCLEAR: return Key_Num_Lock;
        case SDL_SCANCODE_SCROLLLOCK: return Key_Scroll_Lock;
        case SDL_SCANCODE_SEMICOLON: return Key_Oem_1;
        case SDL_SCANCODE_EQUALS: return Key_Oem_Plus;
        case SDL_SCANCODE_COMMA: return Key_Oem_Comma;
        case SDL_SCANCODE_MINUS: return Key_Oem_Minus;
        case SDL_SCANCODE_PERIOD: return Key_Oem_Period;
        case SDL_SCANCODE_SLASH: return Key_Oem_2;
        case SDL_SCANCODE_GRAVE: return Key_Oem_3;
        case SDL_SCANCODE_LEFTBRACKET: return Key_Oem_4;
        case SDL_SCANCODE_BACKSLASH: return Key_Oem_5;
        case SDL_SCANCODE_RIGHTBRACKET: return Key_Oem_6;
        case SDL_SCANCODE_APOSTROPHE: return Key_Oem_7;
        // 0 is never a valid key number, which is why callers can use it to mean no key.
        default: return 0;
    }
}
