// The brush and clip tools as a level designer meets them, driven with real X
// events on a copy of the program: draw a brush on the floor, save it (one more
// brush file), clip it into two, undo the clip, cancel a drawing with Escape, and
// find the grid step kept in the editor state.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "editor/editor_camera.h"
#include "editor/editor_state.h"
#include "platform/file_system.h"
#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr f32 WIDTH = 640, HEIGHT = 360;

// Window pixels of a world point seen by the default editor camera, as xdotool arguments.
std::string pixels_of(Vector3 point) {
    Editor_Persisted_State camera;
    Matrix4 view_projection = editor_projection_matrix(camera, WIDTH / HEIGHT) * editor_view_matrix(camera);
    Vector4 clip = view_projection * Vector4{point.x, point.y, point.z, 1};
    int x = int(std::lround((clip.x / clip.w + 1) * 0.5f * WIDTH)), y = int(std::lround((1 - clip.y / clip.w) * 0.5f * HEIGHT));
    return std::to_string(x) + " " + std::to_string(y);
}

size_t brush_count() {
    std::vector<Snapshot_Brush> brushes;
    parse_brush_snapshot(fetch_brush_snapshot(), &brushes);
    return brushes.size();
}


}  // namespace

TEST(Editor_Tools_Run, DrawABrushSaveItClipItIntoTwoAndCancelWithEscape) {
    Program_Copy_Run run;
    ASSERT_TRUE(run.display.ready);
    // The program loads the level packed into it; a save writes every file beside it.
    std::string level_directory = run.directory.path + "/resource/levels/testing";
    int files_before = brush_files_in(std::string(QM_SOURCE_DIR) + "/root/resource/levels/testing");
    ASSERT_GT(files_before, 0);

    Program_Run program(run.directory.path, run.display.name, "--width 640 --height 360", run.executable);
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return program.log().find("Brush geometry service: listening on port 6001") != std::string::npos; }));
    ASSERT_TRUE(program.press_until("F5", [&] { return program.log().find("Changed to editor") != std::string::npos; }));
    auto seen = [&](const std::string& line) { return eventually([&] { return program.log().find(line) != std::string::npos; }); };
    auto move = [&](Vector3 at) { program.xdotool("mousemove --window " + program.window + " " + pixels_of(at)); };
    size_t brushes_before = brush_count();

    // Keys are held until the program has seen them: a slow frame can take a
    // press and its release together.
    auto key = [&](const std::string& name, const std::string& line) {
        return program.press_until(name, [&] { return program.log().find(line) != std::string::npos; });
    };
    EXPECT_TRUE(key("bracketright", "Grid step 0.5 m")) << program.log();
    ASSERT_TRUE(key("b", "Tool: Draw brush")) << program.log();
    move({-1.1f, 0, 0.9f});
    program.xdotool("mousedown 1");
    ASSERT_TRUE(seen("Brush tool: rectangle started")) << program.log();
    move({1.9f, 0, 3.1f});
    program.xdotool("mouseup 1");
    ASSERT_TRUE(seen("Brush tool: rectangle drawn")) << program.log();
    move({1.9f, 1.5f, 3.1f});
    program.xdotool("click 1");
    ASSERT_TRUE(seen("Made a box brush ")) << program.log();
    EXPECT_TRUE(seen("Edit: draw brush"));
    EXPECT_TRUE(eventually([&] { return brush_count() == brushes_before + 1; }));
    std::string log = program.log();
    f32 size[3] = {}, at[3] = {};
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("Made a box brush "), "Made a box brush %f x %f x %f at %f %f %f", &size[0], &size[1], &size[2],
                          &at[0], &at[1], &at[2]),
              6);
    EXPECT_EQ(size[0], 3);  // -1 to 2 on the half metre grid
    EXPECT_EQ(size[2], 2);  // 1 to 3
    EXPECT_EQ(at[1], 0);    // on the floor
    EXPECT_GE(size[1], 0.5f);

    ASSERT_TRUE(key("ctrl+s", "level saved, took ")) << program.log();
    // Control's release reaches the editor a frame after the save: a letter in
    // that frame would count as Control+letter. Each snapshot takes a frame.
    auto two_frames = [] { brush_count(), brush_count(); };
    two_frames();
    EXPECT_EQ(brush_files_in(level_directory), files_before + 1);

    // Clip: two points across the top of the new brush cut it upright in the middle.
    ASSERT_TRUE(key("c", "Tool: Clip")) << program.log();
    f32 top = at[1] + size[1], middle = at[0] + size[0] / 2;
    move({middle + 0.1f, top, at[2] + 0.3f * size[2]});
    program.xdotool("click 1");
    ASSERT_TRUE(seen("Clip point 1")) << program.log();
    move({middle + 0.1f, top, at[2] + 0.8f * size[2]});
    program.xdotool("click 1");
    ASSERT_TRUE(seen("Clip point 2")) << program.log();
    EXPECT_TRUE(key("Return", "into two: the other half is brush")) << program.log();
    EXPECT_TRUE(eventually([&] { return brush_count() == brushes_before + 2; }));
    EXPECT_TRUE(key("ctrl+z", "Undo: clip")) << program.log();
    EXPECT_TRUE(eventually([&] { return brush_count() == brushes_before + 1; }));
    two_frames();

    // Escape drops a drawing in progress and does not open the palette.
    EXPECT_TRUE(program.press_until("b", [&] { return count_of(program.log(), "Tool: Draw brush") == 2; }));
    // Over the new brush's label: the tool takes the press, the label does not.
    move({-1.1f, 0, 0.9f});
    program.xdotool("mousedown 1");
    EXPECT_TRUE(eventually([&] { return count_of(program.log(), "Brush tool: rectangle started") == 2; })) << program.log();
    program.xdotool("mouseup 1");
    EXPECT_TRUE(key("Escape", "Brush tool: drawing cancelled")) << program.log();
    EXPECT_EQ(program.log().find("Command palette opened"), std::string::npos);
    EXPECT_EQ(brush_count(), brushes_before + 1);

    int status = program.close_and_wait();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
    Editor_Persisted_State kept;
    parse_editor_state(read_file_or_empty(run.directory.path + "/editor_state.txt"), &kept);
    EXPECT_EQ(kept.grid_step, 0.5f);
    EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
}
