/*
 * Puts text on the desktop clipboard and reads it back through SDL; the copy SDL returns is copied
 * into the caller's string and then freed.
 */
#include "platform/clipboard.h"

#include <SDL2/SDL.h>

#include "core/log.h"

bool set_clipboard_text(std::string_view text) {
    std::string terminated(text);
    if (SDL_SetClipboardText(terminated.c_str()) != 0) {
        log_error("Could not put text on the clipboard: %", SDL_GetError());
        return false;
    }
    return true;
}

bool get_clipboard_text(std::string* text) {
    text->clear();
    if (!SDL_HasClipboardText()) return false;
    char* held = SDL_GetClipboardText();
    if (!held) return false;
    *text = held;
    SDL_free(held);
    return !text->empty();
}
