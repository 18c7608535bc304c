// Saved levels as a designer meets them, with real X events on a copy of the program
// in a folder of its own: what Control+S wrote is what the same executable loads
// after a restart, and a level saved under a new name is listed and loads, in the
// same run and after a restart.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "platform/file_system.h"
#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

size_t files_in(const std::string& folder) {
    std::error_code error;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder, error)) count += entry.is_regular_file();
    return count;
}

std::string loaded_line(const std::string& level, size_t files) { return format("Loaded level \"%\" from % entity files", level, files); }

// "lvl LEVEL" from the palette: its `loads`-th load from `files` entity files, and then `brushes` brushes.
void load_from_palette(Program_Run& program, const std::string& level, size_t files, int loads, size_t brushes) {
    ASSERT_TRUE(run_palette_entry(program, "lvl " + level, "lvl " + level)) << program.log();
    EXPECT_TRUE(eventually([&] { return count_of(program.log(), loaded_line(level, files)) == loads; })) << program.log();
    EXPECT_TRUE(eventually([&] { return brush_count_now() == brushes; }));
}

}  // namespace

TEST(Level_Saves_Run, WhatWasSavedLoadsAfterARestartAndSaveAsIsListed) {
    Program_Copy_Run run;
    ASSERT_TRUE(run.display.ready);
    std::string levels = run.directory.path + "/resource/levels/";
    size_t packed = files_in(std::string(QM_SOURCE_DIR) + "/root/resource/levels/testing");
    ASSERT_GT(packed, 0u);
    size_t packed_brushes = 0;
    {
        Program_Run program(run.directory.path, run.display.name, "--width 640 --height 360", run.executable);
        auto log_count = [&](const std::string& text) { return count_of(program.log(), text); };
        ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
        ASSERT_TRUE(eventually([&] { return log_count("Brush geometry service: listening") > 0; })) << program.log();
        EXPECT_EQ(log_count(loaded_line("testing", packed)), 1) << program.log();
        EXPECT_EQ(log_count("Level \"testing\" came from the package"), 1);
        ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to editor") > 0; }));
        packed_brushes = brush_count_now();
        ASSERT_NE(packed_brushes, size_t(-1));

        // One box (a brush and its transform), Control+S.
        ASSERT_TRUE(run_palette_entry(program, "make box brush", "make box brush")) << program.log();
        EXPECT_TRUE(eventually([&] { return brush_count_now() == packed_brushes + 1; }));
        program.xdotool("key ctrl+s");
        ASSERT_TRUE(eventually([&] { return log_count("level saved, took ") == 1; })) << program.log();
        EXPECT_EQ(files_in(levels + "testing"), packed + 2);

        // Saved as "other" with a second box, then both levels loaded by name.
        ASSERT_TRUE(run_palette_entry(program, "save as other", "save as other")) << program.log();
        ASSERT_TRUE(eventually([&] { return log_count("Level \"testing\" saved as \"other\"") == 1; })) << program.log();
        EXPECT_EQ(log_count("level saved, took "), 2);
        ASSERT_TRUE(run_palette_entry(program, "make box brush", "make box brush"));
        EXPECT_TRUE(eventually([&] { return brush_count_now() == packed_brushes + 2; }));
        program.xdotool("key ctrl+s");
        ASSERT_TRUE(eventually([&] { return log_count("level saved, took ") == 3; })) << program.log();
        EXPECT_EQ(files_in(levels + "other"), packed + 4);
        EXPECT_EQ(files_in(levels + "testing"), packed + 2);

        load_from_palette(program, "testing", packed + 2, 1, packed_brushes + 1);
        load_from_palette(program, "other", packed + 4, 1, packed_brushes + 2);
        EXPECT_EQ(log_count("Level \"other\" came from the folder"), 1);
        EXPECT_EQ(log_count("kept in the autosave"), 0);  // nothing was unsaved

        int status = program.close_and_wait();
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
        EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
    }
    {
        // The same executable again: "other", the level last loaded, comes from its folder.
        Program_Run program(run.directory.path, run.display.name, "--width 640 --height 360", run.executable);
        auto log_count = [&](const std::string& text) { return count_of(program.log(), text); };
        ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
        ASSERT_TRUE(eventually([&] { return log_count("Brush geometry service: listening") > 0; })) << program.log();
        EXPECT_EQ(log_count(loaded_line("other", packed + 4)), 1) << program.log();
        ASSERT_TRUE(program.press_until("F5", [&] { return log_count("Changed to editor") > 0; }));
        EXPECT_TRUE(eventually([&] { return brush_count_now() == packed_brushes + 2; }));
        load_from_palette(program, "testing", packed + 2, 1, packed_brushes + 1);
        load_from_palette(program, "other", packed + 4, 2, packed_brushes + 2);

        // Control+S over the reloaded level writes what was loaded, not the packed copy.
        program.xdotool("key ctrl+s");
        ASSERT_TRUE(eventually([&] { return log_count("level saved, took ") == 1; })) << program.log();
        EXPECT_EQ(files_in(levels + "other"), packed + 4);
        ASSERT_NE(program.close_and_wait(), -1);
        EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
    }
}
