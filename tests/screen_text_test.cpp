/*
 * Checks how screen text is laid out into draw commands. Debug lines stack downward from (32, 50),
 * and notices share one row 32 pixels above the bottom edge, with expired and empty ones removed.
 * Each line yields a black shadow draw one pixel right and down, then the line itself.
 */
#include <gtest/gtest.h>

#include "core/screen_messages.h"
#include "render/screen_text.h"
#include "render/srgb.h"
#include "test_support.h"

namespace {

// Loads the packaged font for a test; the destructor also resets the global screen_messages so no
// test sees another's messages.
struct Packaged_Font {
    Font font;
    Packaged_Font() {
        Log_Recorder quiet;
        bool loaded = false;
        font = load_font("sharetechmono", &loaded);
        EXPECT_TRUE(loaded);
    }
    ~Packaged_Font() {
        free_font(&font);
        screen_messages = {};
    }
};

void expect_draw(const Screen_Text_Draw& d, std::string_view text, Vector2 at, Color color) {
    EXPECT_EQ(d.text, text);
    EXPECT_NEAR(d.position.x, at.x, 1e-3) << text;
    EXPECT_NEAR(d.position.y, at.y, 1e-3) << text;
    EXPECT_EQ(d.color, color) << text;
}

}  // namespace

TEST(Screen_Text, DebugLinesGoDownWithShadowsAndLinearColours) {
    Packaged_Font f;
    screen_messages.debug_messages = {{{}, "Frame:  16ms", {0.5f, 1, 0, 1}}, {{}, "Average FPS: 60", {1, 1, 1, 0.5f}}};
    std::vector<Screen_Text_Draw> draws;
    layout_debug_messages(f.font, &draws);
    ASSERT_EQ(draws.size(), 4u);
    // Row spacing is the font's line height scaled by 18, so the second line sits one step lower.
    f32 step = f.font.msdf_font.metrics.lineHeight * 18;
    EXPECT_GT(step, 18.0f);
    const Color black = {0, 0, 0, 1};
    expect_draw(draws[0], "Frame:  16ms", {33, 51}, black);
    expect_draw(draws[1], "Frame:  16ms", {32, 50}, srgb_to_linear(Color{0.5f, 1, 0, 1}));
    expect_draw(draws[2], "Average FPS: 60", {33, 51 + step}, black);
    expect_draw(draws[3], "Average FPS: 60", {32, 50 + step}, Color{1, 1, 1, 0.5f});
}

TEST(Screen_Text, NoticesShareARowAndExpire) {
    Packaged_Font f;
    const Color blue = {0, 0, 0.9f, 1};
    screen_messages.display_messages = {
        {"level saved, took 12ms", 2, 10, blue},
        {"gone", 2, 5, blue},  // ended at 7
        {"", 2, 10, blue},     // empty: dropped
        {"second", 2, 9, {0.5f, 0.5f, 0.5f, 1}},
    };
    std::vector<Screen_Text_Draw> draws;
    // Time 11 and a 720-pixel screen: "gone" (2 + 5 = 7) has ended and the empty notice is
    // dropped, leaving two.
    layout_display_messages(f.font, 11, 720, &draws);
    ASSERT_EQ(screen_messages.display_messages.size(), 2u);
    ASSERT_EQ(draws.size(), 4u);
    hb_codepoint_t x_glyph = 0;
    hb_font_get_nominal_glyph(f.font.font, 'x', &x_glyph);
    // The first notice's width: 22 characters times the shared advance.
    f32 first_width = 22 * f.font.msdf_font.glyphs[x_glyph].advance * 18;  // monospaced: every glyph advances alike
    expect_draw(draws[0], "level saved, took 12ms", {33, 689}, {0, 0, 0, 1});
    expect_draw(draws[1], "level saved, took 12ms", {32, 688}, blue);
    // Notices sit side by side, 32 pixels apart.
    expect_draw(draws[3], "second", {32 + first_width + 32, 688}, {0.5f, 0.5f, 0.5f, 1});  // stored colour, not converted

    draws.clear();
    // At 11.5, "second" (2 + 9 = 11) has ended, so only the first notice's two draws remain.
    layout_display_messages(f.font, 11.5f, 720, &draws);  // "second" ended at 11
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].text, "level saved, took 12ms");
}
