#pragma once
// Where the on-screen debug lines and timed notices go: each text is drawn twice,
// a black shadow one pixel down and right, then the text itself.
#include <string_view>
#include <vector>

#include "core/math.h"
#include "render/font.h"

constexpr f32 SCREEN_TEXT_SIZE = 18;
constexpr Vector2 DEBUG_LINES_ORIGIN = {32, 50};
constexpr f32 NOTICES_MARGIN = 32;  // from the left and bottom edges, and between notices
constexpr Color SCREEN_TEXT_SHADOW = {0, 0, 0, 1};

struct Screen_Text_Draw {
    std::string_view text;  // held by the message list until it next changes
    Vector2 position;       // pixels, y downwards
    Color color;
};

// The debug lines from the top left, one line height apart; their sRGB colours are
// converted to linear.
void layout_debug_messages(const Font& font, std::vector<Screen_Text_Draw>* out);
// Drops expired or empty notices, then lays out the rest in one row above the
// bottom edge, each as wide as its shaped text; their colours are used as stored.
void layout_display_messages(const Font& font, f32 now, f32 window_height, std::vector<Screen_Text_Draw>* out);
