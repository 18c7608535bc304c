/*
 * Drives the input layer through its report functions and input_update, then reads the global
 * input state and the events of that update. Each test queues raw key, mouse or character reports
 * into input.reports, calls input_update with a cursor position and window size, and checks the
 * per-key and per-button state values and the filtered event list. The fixture resets the global
 * input before and after each test, so no state carries from one test into the next.
 */
#include <gtest/gtest.h>

#include "game/input.h"

namespace {

struct Input_Test : testing::Test {
    void SetUp() override {
        input = Input_State{};
    }
    void TearDown() override { input = Input_State{}; }
    // Copies out the events of one type. Later checks that see only new events show the list holds
    // only the latest update's events.
    std::vector<Input_Event> events_of(Input_Event_Type type) {
        std::vector<Input_Event> out;
        for (const Input_Event& e : input.input_events)
            if (e.type == type) out.push_back(e);
        return out;
    }
};

}  // namespace

TEST_F(Input_Test, HeldKeyRepeatsAndQuickTaps) {
    input_report_key(&input.reports, 'W', true);
    input_update({}, 1, 1);
    // A key reads 3 on the update it went down. After a repeat report it reads 1 on the next
    // update, and it stays 1 with no reports.
    EXPECT_EQ(input.keyboard.key['W'], 3u);
    input_report_key(&input.reports, 'W', true);  // auto-repeat
    input_update({}, 1, 1);
    EXPECT_EQ(input.keyboard.key['W'], 1u);
    auto keys = events_of(Input_Event_Type::Key);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key.flags, u64(Key_Pressed | Key_Repeat));
    input_update({}, 1, 1);
    EXPECT_EQ(input.keyboard.key['W'], 1u);

    // A tap within one update counts as went down there and as went up in the next.
    input_report_key(&input.reports, Key_Space, true);
    input_report_key(&input.reports, Key_Space, false);
    input_update({}, 1, 1);
    // Traced tap: 3 on the update with both reports, 2 on the next, then 0. Each of the two
    // reports gives a Key event.
    EXPECT_EQ(input.keyboard.key[Key_Space], 3u);
    EXPECT_EQ(events_of(Input_Event_Type::Key).size(), 2u);
    input_update({}, 1, 1);
    EXPECT_EQ(input.keyboard.key[Key_Space], 2u);
    input_update({}, 1, 1);
    EXPECT_EQ(input.keyboard.key[Key_Space], 0u);
    // Down, up and down again in one update stays down.
    input_report_key(&input.reports, 'Q', true);
    input_report_key(&input.reports, 'Q', false);
    input_report_key(&input.reports, 'Q', true);
    // The last report wins: after the follow-up update Q reads 1, held, not released.
    input_update({}, 1, 1);
    input_update({}, 1, 1);
    EXPECT_EQ(input.keyboard.key['Q'], 1u);
    input_report_key(&input.reports, 300, true);  // beyond the key table: ignored
    input_update({}, 1, 1);
    EXPECT_TRUE(events_of(Input_Event_Type::Key).empty());
}

TEST_F(Input_Test, MouseButtonsWheelAndMotion) {
    Raw_Mouse_Report report;
    report.buttons_down = 1;
    report.buttons_up = 1;
    report.wheel_vertical = 2;
    report.last_x = 65536;
    report.last_y = -6553;
    input_report_mouse(&input.reports, report);
    input_update({}, 1, 1);
    auto buttons = events_of(Input_Event_Type::Mouse_Button);
    // Down and up in one report give two Mouse_Button events: the press first with Key_Pressed,
    // then the release with no flags.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].mouse_button.flags, u64(Key_Pressed));
    EXPECT_EQ(buttons[1].mouse_button.flags, 0u);
    EXPECT_EQ(input.mouse.buttons[0], 3u);  // a click within one update is pressed in it
    auto wheel = events_of(Input_Event_Type::Mouse_Wheel);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].mouse_wheel, (Vector2{0, 2}));
    EXPECT_FLOAT_EQ(input.mouse.delta.x, 10.0f);  // one full count unit at pointer speed 10
    // For y: -6553 / 65536 * 10 is about -0.99995, so a fraction of a unit scales the same way.
    EXPECT_NEAR(input.mouse.delta.y, -6553.0f / 65536.0f * 10, 1e-6f);

    Raw_Mouse_Report right_then_extra;
    right_then_extra.buttons_down = 0b10010;  // right and the second extra button
    input_report_mouse(&input.reports, right_then_extra);
    input_update({}, 1, 1);
    buttons = events_of(Input_Event_Type::Mouse_Button);
    ASSERT_EQ(buttons.size(), 2u);
    // A button number is the bit index plus one. Bits 1 and 4 of 0b10010 give buttons 2 and 5,
    // stored in state slots 1 and 4.
    EXPECT_EQ(buttons[0].mouse_button.button, 2);
    EXPECT_EQ(buttons[1].mouse_button.button, 5);
    EXPECT_EQ(input.mouse.buttons[1], 3u);
    EXPECT_EQ(input.mouse.buttons[4], 3u);
}

TEST_F(Input_Test, EveryUpdateEndsWithTheCursorAndNoMotionMeansNoDelta) {
    for (int i = 0; i < 2; i += 1) {
        // With no reports, the cursor's event is the only one. Relative is absolute over the
        // window size: 320 / 640 = 0.5 and 90 / 360 = 0.25.
        const auto& events = input_update({320, 90}, 640, 360);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.back().type, Input_Event_Type::Mouse_Relative_To_Window);
        EXPECT_EQ(input.mouse.delta, (Vector2{0, 0}));
        EXPECT_EQ(input.mouse.relative, (Vector2{0.5f, 0.25f}));
        EXPECT_EQ(input.mouse.absolute, (Vector2{320, 90}));
    }
}

TEST_F(Input_Test, TextEventsForCharactersButNotControlKeys) {
    // These control codes give no Text event; only the four characters below do.
    for (u32 control : {8u, 9u, 13u, 17u, 27u}) input_report_character(&input.reports, control);
    input_report_character(&input.reports, 0xE9);     // é
    input_report_character(&input.reports, 0x20AC);   // €
    input_report_character(&input.reports, 0x1F600);  // an emoji, four bytes
    input_report_character(&input.reports, 'a');
    input_update({}, 1, 1);
    auto text = events_of(Input_Event_Type::Text);
    ASSERT_EQ(text.size(), 4u);
    // utf8_count gives how many UTF-8 bytes are packed into utf8_char: two for é, three for €,
    // four for the emoji.
    EXPECT_EQ(text[0].text.utf8_count, 2);
    EXPECT_EQ(text[0].text.utf8_char, 0xA9C3u);  // C3 A9, little-endian
    EXPECT_EQ(text[1].text.utf8_count, 3);
    EXPECT_EQ(text[2].text.utf8_count, 4);
    EXPECT_EQ(text[3].text.utf8_char, u32('a'));
}
