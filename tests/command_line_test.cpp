/*
 * Checks how parse_command_line turns the program's arguments into Launch_Settings: the defaults,
 * which of two clashing options wins, what an option with no value reads as, how a number is read
 * from a token, and which render-scale texts are accepted. Every case goes through the helper
 * below, which puts a program name in front of the arguments.
 */
#include <gtest/gtest.h>

#include "app/launch_settings.h"

namespace {
// The parser gets the list with a program name first, as argv holds it. Because rest is taken by
// value, the insert changes only this copy.
Launch_Settings parse(std::vector<std::string_view> rest) {
    rest.insert(rest.begin(), "quillmere");
    return parse_command_line(rest);
}
}  // namespace

TEST(Command_Line, DefaultsWithNoArguments) {
    Launch_Settings s = parse({});
    EXPECT_EQ(s.window_width, 1920);
    EXPECT_EQ(s.window_height, 1080);
    EXPECT_TRUE(s.is_server);
    EXPECT_EQ(s.server_port, 7777);
    EXPECT_FALSE(s.start_fullscreen);
}

TEST(Command_Line, OptionsAndLaterOnesWin) {
    Launch_Settings client = parse({"--client", "192.168.1.5", "7777"});
    EXPECT_FALSE(client.is_server);
    EXPECT_EQ(client.server_address, "192.168.1.5");
    EXPECT_EQ(client.server_port, 7777);

    // A --server after a --client sets is_server back and replaces both the address and the port,
    // so the last of the two options decides all three fields.
    Launch_Settings both = parse({"--client", "a", "1", "--server", "b", "2"});
    EXPECT_TRUE(both.is_server);
    EXPECT_EQ(both.server_address, "b");
    EXPECT_EQ(both.server_port, 2);

    EXPECT_FALSE(parse({"--fullscreen", "--windowed"}).start_fullscreen);
    EXPECT_TRUE(parse({"--windowed", "--fullscreen"}).start_fullscreen);
    EXPECT_EQ(parse({"--port", "9", "--height", "720"}).window_height, 720);  // unknown options are ignored
    // Only the port's low 16 bits are kept: 70000 & 0xFFFF is 4464.
    EXPECT_EQ(parse({"--server", "host", "70000"}).server_port, 70000 & 0xFFFF);
}

TEST(Command_Line, MissingValuesReadAsZeroOrEmpty) {
    // An option at the end with no value after it does not keep its default: the width becomes 0,
    // and --server leaves an empty address and port 0.
    EXPECT_EQ(parse({"--width"}).window_width, 0);
    Launch_Settings s = parse({"--server"});
    EXPECT_EQ(s.server_address, "");
    EXPECT_EQ(s.server_port, 0);
}

// Leading blanks are skipped, then digits are read up to the first non-digit. A sign or any other
// character in front gives 0, so "-5" and "=12" read as 0, while "1e3" stops at the e and reads as
// 1.
TEST(Command_Line, NumberReadingTakesTheFirstTokensLeadingDigits) {
    struct Case { const char* argument; s64 value; };
    const Case cases[] = {
        {"abc", 0},   {"", 0},       {"  \t640", 640}, {"640x480", 640}, {"12;5", 12}, {"=12", 0},
        {"(3)", 0},   {"7 8", 7},    {"-5", 0},        {"0042", 42},     {"1e3", 1},   {"99=1", 99},
    };
    for (const Case& c : cases) EXPECT_EQ(read_option_number(c.argument), c.value) << '"' << c.argument << '"';
}

// Only a plain decimal from 0.5 to 1 is accepted. A text outside that range, with a sign, an
// exponent, trailing characters or "nan" clears render_scale_valid and leaves the scale at 1.
// render_scale_text keeps the text exactly as given in every case.
TEST(Command_Line, RenderScaleTakesAShareFromHalfToOne) {
    EXPECT_EQ(parse({}).render_scale, 1.0f);
    EXPECT_TRUE(parse({}).render_scale_valid);
    struct Case { const char* text; bool valid; f32 scale; };
    const Case cases[] = {
        {"0.5", true, 0.5f}, {"1", true, 1}, {".75", true, 0.75f}, {"1.0", true, 1}, {"0.49", false, 1}, {"1.01", false, 1},
        {"2", false, 1},     {"", false, 1}, {"-0.5", false, 1},   {"0.5x", false, 1}, {"1e-1", false, 1}, {"0..6", false, 1},
        {"nan", false, 1},   {".", false, 1},
    };
    for (const Case& c : cases) {
        Launch_Settings s = parse({"--render-scale", c.text});
        EXPECT_EQ(s.render_scale_valid, c.valid) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(s.render_scale, c.scale) << '"' << c.text << '"';
        EXPECT_EQ(s.render_scale_text, c.text);
    }
    EXPECT_FALSE(parse({"--render-scale"}).render_scale_valid);  // no value
}

// --quality keeps its value as text, and --validation is a flag that takes no value.
TEST(Command_Line, GraphicsQualityAndValidation) {
    Launch_Settings settings = parse({"--quality", "medium", "--validation"});
    EXPECT_EQ(settings.graphics_quality, "medium");
    EXPECT_TRUE(settings.validation);
    EXPECT_FALSE(parse({}).validation);
    EXPECT_EQ(parse({}).graphics_quality, "");
}
