// The key map as a newcomer meets it, with real X events: F2 held shows it over
// the game and over the editor, the palette command "keys" pins it and a tap of F2
// takes it away. What was drawn is read back twice: the rows from the program's
// log of what it drew (held against the key table), the box and its text from the
// window's pixels.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "app/key_map.h"
#include "program_run.h"
#include "test_support.h"

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;

// The rows the program says it drew when the key map of `mode` appeared for the
// `nth` time (from 1): the count its "shown" line gives and the row lines after it
// (other threads' lines may come between). False until all of them are in the log.
bool drawn_rows(const std::string& log, std::string_view mode, int nth, std::vector<std::string>* rows) {
    rows->clear();
    std::string shown = format("key map shown: %, ", mode);
    std::vector<std::string> lines = lines_of(log);
    int seen = 0;
    for (size_t i = 0; i < lines.size(); i += 1) {
        if (!starts_with(lines[i], shown) || ++seen != nth) continue;
        size_t count = std::stoul(lines[i].substr(shown.size()));
        for (size_t j = i + 1; j < lines.size() && rows->size() < count; j += 1)
            if (starts_with(lines[j], "key map line: ")) rows->push_back(lines[j].substr(std::string_view("key map line: ").size()));
        return rows->size() == count;
    }
    return false;
}

std::vector<std::string> expected_rows(Key_Where mode) {
    std::vector<std::string> rows;
    for (const Key_Binding& binding : key_map_rows(mode)) rows.push_back(key_map_row_text(binding));
    return rows;
}

// The middle of the window, which the key map's box covers in either mode.
struct Middle_Pixels {
    f64 mean_brightness = 0;  // 0 to 765
    int text = 0;             // pixels brighter than 450: the map's white and yellow text
};

Middle_Pixels middle_pixels(const Program_Run& program) {
    Middle_Pixels result;
    std::vector<u32> pixels = window_pixels(program.display, program.window, WIDTH * 35 / 100, HEIGHT * 40 / 100, WIDTH * 30 / 100, HEIGHT * 20 / 100);
    if (pixels.empty()) return result;
    s64 sum = 0;
    for (u32 p : pixels) {
        int brightness = int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
        sum += brightness;
        result.text += brightness > 450;
    }
    result.mean_brightness = f64(sum) / f64(pixels.size());
    return result;
}

// F2 held until the map shows in the log and on the screen, then let go until it is gone.
void hold_f2_and_read_back(Program_Run& program, Key_Where mode, int nth) {
    std::string_view name = key_where_name(mode);
    auto log_count = [&](const std::string& text) { return count_of(program.log(), text); };
    int hidden = log_count("key map hidden");
    // The frame without the map, once frames show.
    Middle_Pixels before;
    EXPECT_TRUE(eventually([&] {
        before = middle_pixels(program);
        return log_count("first frame presented") > 0 && before.mean_brightness > 0;
    }));
    program.xdotool("windowfocus --sync " + program.window + " keydown F2");
    EXPECT_TRUE(eventually([&] { return log_count(format("key map shown: %, ", name)) >= nth; })) << name << "\n" << program.log();
    Middle_Pixels shown;
    EXPECT_TRUE(eventually([&] {
        shown = middle_pixels(program);
        return shown.mean_brightness < before.mean_brightness - 40 && shown.text > 30;
    })) << name << ": " << before.mean_brightness << " / " << shown.mean_brightness << " with " << shown.text << " text pixels";
    program.xdotool("keyup F2");
    EXPECT_TRUE(eventually([&] { return log_count("key map hidden") > hidden; })) << name;

    std::vector<std::string> rows;
    EXPECT_TRUE(eventually([&] { return drawn_rows(program.log(), name, nth, &rows); }, 200)) << program.log();
    EXPECT_EQ(rows, expected_rows(mode)) << name;
}

}  // namespace

TEST(Key_Map_Run, F2AndKeysShowTheKeyMapInTheGameAndTheEditor) {
    Own_Display display;
    ASSERT_TRUE(display.ready);
    Temporary_Directory directory;
    Program_Run program(directory.path, display.name, format("--width % --height %", WIDTH, HEIGHT));
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; }));
    auto log_count = [&](const std::string& text) { return count_of(program.log(), text); };

    hold_f2_and_read_back(program, Key_Where::Game, 1);
    EXPECT_EQ(log_count("key map shown: editor, "), 0);

    ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to editor") == 1; }));
    hold_f2_and_read_back(program, Key_Where::Editor, 1);

    // The palette command pins the editor's map; a tap of F2 ends the pin.
    EXPECT_TRUE(program.press_until("Tab", [&] { return log_count("Command palette opened") == 1; }));
    program.xdotool("type --delay 30 keys");
    program.xdotool("key Return");
    EXPECT_TRUE(eventually([&] { return log_count("Command palette: running \"keys\"") == 1; })) << program.log();
    EXPECT_TRUE(eventually([&] { return log_count("key map shown: editor, ") == 2; })) << program.log();
    std::vector<std::string> rows;
    EXPECT_TRUE(eventually([&] { return drawn_rows(program.log(), "editor", 2, &rows); }, 200));
    EXPECT_EQ(rows, expected_rows(Key_Where::Editor));
    int hidden = log_count("key map hidden");
    program.xdotool("windowfocus --sync " + program.window + " key F2");
    EXPECT_TRUE(eventually([&] { return log_count("key map hidden") > hidden; })) << program.log();

    int status = program.close_and_wait();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
    EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
}
