/*
 * Lays out the screen's debug lines and timed notices as a flat list of text draws, each entry
 * added as a shadow first and then the text, so the text covers its shadow when the list is drawn
 * in order.
 */
#include "render/screen_text.h"

#include "core/screen_messages.h"
#include "render/srgb.h"

namespace {
void add_with_shadow(std::vector<Screen_Text_Draw>* out, std::string_view text, Vector2 at, Color color) {
    out->push_back({text, {at.x + 1, at.y + 1}, SCREEN_TEXT_SHADOW});
    out->push_back({text, at, color});
}
}  // namespace

void layout_debug_messages(const Font& font, std::vector<Screen_Text_Draw>* out) {
    // Lines are one font line-height metric, scaled by the text size, apart; for example, a metric
    // of 1.2 gives 21.6 pixels.
    f32 line_height = font.msdf_font.metrics.lineHeight * SCREEN_TEXT_SIZE;
    Vector2 at = DEBUG_LINES_ORIGIN;
    for (const Debug_Message& message : screen_messages.debug_messages) {
        add_with_shadow(out, message.content, at, srgb_to_linear(message.color));
        at.y += line_height;
    }
}

void layout_display_messages(const Font& font, f32 now, f32 window_height, std::vector<Screen_Text_Draw>* out) {
    // Pruning comes first, so the loop below only sees notices that are still live at `now`.
    expire_display_messages(now);
    Vector2 at = {NOTICES_MARGIN, window_height - NOTICES_MARGIN};
    for (const Display_Message& message : screen_messages.display_messages) {
        add_with_shadow(out, message.text, at, message.color);
        // Each notice starts where the previous one's shaped width plus one margin ends, so they
        // form a single row.
        at.x += shaped_text_width(font, shape_text_with_font(font, message.text), SCREEN_TEXT_SIZE) + NOTICES_MARGIN;
    }
}
