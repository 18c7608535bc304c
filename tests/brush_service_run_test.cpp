// A tool connecting to the running program's brush geometry service gets the
// level's brushes, in the game and in the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "program_run.h"
#include "test_support.h"

namespace {

s64 brush_count_of(const std::string& snapshot) {
    s64 count = -1;
    if (snapshot.size() >= 8) std::memcpy(&count, snapshot.data(), 8);
    return count;
}


}  // namespace

TEST(Brush_Service_Run, RunningProgramSendsTheLevelsBrushesInBothModes) {
    Brush_Port_Turn turn;
    Own_Display display;
    ASSERT_TRUE(display.ready);
    Temporary_Directory directory;
    Program_Run program(directory.path, display.name, "--width 320 --height 200");
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    // Another instance may hold the port for a while; this one takes it once it is free.
    ASSERT_TRUE(eventually([&] { return program.log().find("Brush geometry service: listening on port 6001") != std::string::npos; }))
        << program.log();
    s64 expected = brush_files_in(std::string(QM_SOURCE_DIR) + "/root/resource/levels/testing");
    ASSERT_GT(expected, 0);

    std::string snapshot = fetch_brush_snapshot();
    EXPECT_EQ(brush_count_of(snapshot), expected);
    // Built brushes come with their triangles: the snapshot is more than the counts.
    EXPECT_GT(snapshot.size(), size_t(8 + expected * (16 + 28)));

    ASSERT_TRUE(program.press_until("F5", [&] { return program.log().find("Changed to editor") != std::string::npos; }));
    EXPECT_EQ(brush_count_of(fetch_brush_snapshot()), expected);
    ASSERT_NE(program.close_and_wait(), -1);
}
