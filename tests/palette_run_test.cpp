// The command palette as a user meets it, with real X events: Tab shows the
// prompt, typed commands make a brush, load and save a level, the level commands
// are absent in the game, and "ex" ends the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "app/palette_commands.h"
#include "editor/editor_camera.h"
#include "editor/editor_state.h"
#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Tall enough for the palette: its input box starts 316 pixels above the middle.
constexpr int WIDTH = 800, HEIGHT = 720;

struct Region_Pixels {
    f64 mean_brightness = 0;  // 0 to 765
    int bright = 0;           // pixels brighter than 200: the prompt (white at half alpha) on the dark box
};

Region_Pixels region_pixels(const std::string& display_name, const std::string& window, int x, int y, int width, int height) {
    Region_Pixels result;
    std::vector<u32> pixels = window_pixels(display_name, window, x, y, width, height);
    if (pixels.empty()) return result;
    s64 sum = 0;
    for (u32 p : pixels) {
        int brightness = int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
        sum += brightness;
        result.bright += brightness > 200;
    }
    result.mean_brightness = f64(sum) / f64(pixels.size());
    return result;
}

}  // namespace

TEST(Palette_Run, TypedCommandsMakeLoadSaveAndExit) {
    // The program holds the brush geometry service's port for the whole run: take its turn.
    Brush_Port_Turn port_turn;
    Own_Display display;
    ASSERT_TRUE(display.ready);
    Temporary_Directory directory;
    std::string executable = copy_of_program(directory.path);
    Program_Run program(directory.path, display.name, format("--width % --height %", WIDTH, HEIGHT), executable);
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; }));
    ASSERT_TRUE(program.press_until("F5", [&] { return program.log().find("Changed to editor") != std::string::npos; }));
    auto log_has = [&](const std::string& text) { return program.log().find(text) != std::string::npos; };
    auto log_count = [&](const std::string& text) { return count_of(program.log(), text); };
    // Opens the palette, types the text and runs the top entry; waits until it ran.
    auto run_command = [&](const std::string& text, const std::string& expected_entry) {
        int opened = log_count("Command palette opened");
        int ran = log_count("Command palette: running \"" + expected_entry + "\"");
        EXPECT_TRUE(program.press_until("Tab", [&] { return log_count("Command palette opened") > opened; })) << text;
        program.xdotool("type --delay 30 '" + text + "'");
        program.xdotool("key Return");
        EXPECT_TRUE(eventually([&] { return log_count("Command palette: running \"" + expected_entry + "\"") > ran; }))
            << text << "\n" << program.log();
    };

    // The input box: dark over the level, with the white prompt in it.
    int box_x = WIDTH / 4, box_y = HEIGHT / 2 - 316, box_w = WIDTH / 2;
    Region_Pixels closed = region_pixels(display.name, program.window, box_x, box_y, box_w, 32);
    ASSERT_TRUE(program.press_until("Tab", [&] { return log_has("Command palette opened"); }));
    Region_Pixels open;
    EXPECT_TRUE(eventually([&] {
        open = region_pixels(display.name, program.window, box_x, box_y, box_w, 32);
        return open.mean_brightness < closed.mean_brightness - 40 && open.bright > 20;
    })) << closed.mean_brightness << " / " << open.mean_brightness << " with " << open.bright << " bright pixels";
    ASSERT_TRUE(program.press_until("Tab", [&] { return log_has("Command palette closed"); }));

    // The box lands where the default camera's centre ray meets the floor.
    Editor_Persisted_State camera;
    Vector3 ground = ground_point(camera_ray(editor_view_matrix(camera), editor_projection_matrix(camera, f32(WIDTH) / HEIGHT), {0, 0}));
    run_command("make box brush", "make box brush");
    EXPECT_TRUE(eventually([&] { return log_has(format("Made a Brush_Entity at % % %", ground.x, ground.y, ground.z)); })) << program.log();
    EXPECT_TRUE(eventually([&] { return log_has("Edit: make box brush"); }));

    run_command("lvl te", "lvl testing");
    EXPECT_TRUE(eventually([&] { return log_count("Loaded level \"testing\"") >= 2; })) << program.log();

    run_command("save level", "save level");
    EXPECT_TRUE(eventually([&] { return log_has("level saved, took "); })) << program.log();
    EXPECT_TRUE(fs::exists(directory.path + "/resource/levels/testing"));

    // In the game "save level" is not offered: the best match is the mode switch.
    ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to game") == 2; }));
    run_command("save level", "switch game/editor");
    EXPECT_TRUE(eventually([&] { return log_count("Changed to editor") == 2; }));
    EXPECT_EQ(log_count("level saved, took "), 1);

    int opened = log_count("Command palette opened");
    EXPECT_TRUE(program.press_until("Tab", [&] { return log_count("Command palette opened") > opened; }));
    program.xdotool("type --delay 30 ex");
    program.xdotool("key Return");
    int status = program.wait_for_exit();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
    EXPECT_TRUE(log_has("Command palette: running \"exit\"")) << program.log() << program.output();
    EXPECT_TRUE(fs::exists(directory.path + "/editor_state.txt"));
    EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
}
