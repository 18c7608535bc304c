// Hot reload as a level designer meets it: F8 in the editor rebuilds a scratch
// copy of the program, the new executable takes over the unsaved level and the
// camera, and the old one ends with status 100; with the copy's sources broken,
// F8 leaves the program running with nothing lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

#include "app/hot_reload.h"
#include "platform/file_system.h"
#include "program_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* STATE =
    "camera_pitch = 30\ncamera_yaw = 55\ncamera_position = -8 9 -7\ncamera_position_target = -8 9 -7\n"
    "camera_position_velocity = 0 0 0\ncamera_fov = 80\ncamera_multiplier = 1\nloaded_level = testing\nprimary_selected_entity = 0\ngrid_step = 0.25\n";

std::map<std::string, std::string> level_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) files[entry.path().filename().string()] = read_file_or_empty(entry.path());
    return files;
}

// Opens the palette, types the text and runs the top entry.
void run_palette_command(Program_Run& program, const std::string& text) {
    int opened = count_of(program.log(), "Command palette opened");
    int ran = count_of(program.log(), "Command palette: running");
    EXPECT_TRUE(program.press_until("Tab", [&] { return count_of(program.log(), "Command palette opened") > opened; }));
    program.xdotool("type --delay 30 '" + text + "'");
    program.xdotool("key Return");
    EXPECT_TRUE(eventually([&] { return count_of(program.log(), "Command palette: running") > ran; })) << program.log();
}

void enter_editor(Program_Run& program) {
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; })) << program.output();
    ASSERT_TRUE(program.press_until("F5", [&] { return program.log().find("Changed to editor") != std::string::npos; }));
}

}  // namespace

TEST(Hot_Reload, BuildNumbersAreNewAndOnlyTheNewestExecutablesStay) {
    Temporary_Directory directory;
    std::string dir = directory.path + "/";
    u32 first = pick_build_number(dir, 1234);
    EXPECT_LT(first, HOT_RELOAD_BUILD_NUMBERS);
    write_file_replacing(dir + "quillmere_" + std::to_string(first), "x");
    EXPECT_NE(pick_build_number(dir, 1234), first);  // the same draw moves past the one on disk

    auto at = fs::file_time_type::clock::now();
    for (int i = 1; i <= 5; i += 1) {
        std::string path = dir + "quillmere_" + std::to_string(i);
        write_file_replacing(path, "x");
        fs::last_write_time(path, at - std::chrono::hours(10 - i));
    }
    fs::last_write_time(dir + "quillmere_" + std::to_string(first), at - std::chrono::hours(20));
    write_file_replacing(dir + "quillmere", "x");
    write_file_replacing(dir + "quillmere_notes", "x");
    remove_old_executables(dir, 3, dir + "quillmere_1");  // the running one is old but stays
    for (const char* kept : {"quillmere_1", "quillmere_3", "quillmere_4", "quillmere_5", "quillmere", "quillmere_notes"})
        EXPECT_TRUE(fs::exists(dir + kept)) << kept;
    EXPECT_FALSE(fs::exists(dir + "quillmere_2"));
    EXPECT_FALSE(fs::exists(dir + "quillmere_" + std::to_string(first)));
}

TEST(Hot_Reload_Run, F8HandsTheLevelAndCameraToTheRebuiltProgramOrKeepsRunningWhenTheBuildFails) {
    // The program holds the brush geometry service's port for the whole run: take its turn.
    Brush_Port_Turn port_turn;
    Own_Display display;
    ASSERT_TRUE(display.ready);
    // A copy of the sources with a build of its own, without the tests and benchmarks
    // and without optimisation: the reload rebuilds it, and breaking it breaks no one else.
    Temporary_Directory scratch;
    std::string source = scratch.path + "/src", build = scratch.path + "/build", output;
    fs::create_directories(source + "/root");
    std::string tree = QM_SOURCE_DIR;
    ASSERT_EQ(run_command("cp -a '" + tree + "/CMakeLists.txt' '" + tree + "/cmake' '" + tree + "/source' '" + tree + "/tools' '" + source +
                              "/' && cp -a '" + tree + "/root/resource' '" + tree + "/root/cache' '" + source + "/root/'",
                          scratch.path, &output),
              0)
        << output;
    ASSERT_EQ(run_command("cmake -S src -B build -G Ninja -DCMAKE_BUILD_TYPE=None -DQM_TESTS=OFF -DQM_BENCH=OFF > configure.txt 2>&1 && "
                          "cmake --build build --target quillmere -j 2 > build.txt 2>&1",
                          scratch.path, &output),
              0)
        << read_file_or_empty(scratch.path + "/configure.txt") << read_file_or_empty(scratch.path + "/build.txt");
    std::string executable = source + "/root/quillmere";
    std::string temporary_level = source + "/root/resource/levels/_editor_temp_hotreload";
    std::string testing = source + "/root/resource/levels/testing";
    std::map<std::string, std::string> shipped = level_files(testing);
    ASSERT_FALSE(shipped.empty());
    write_file_replacing(source + "/editor_state.txt", STATE);

    pid_t new_instance = -1;
    {
        Program_Run program(source, display.name, "--width 640 --height 360", executable);
        enter_editor(program);
        run_palette_command(program, "make box brush");  // unsaved: only the hand-over carries it
        ASSERT_TRUE(eventually([&] { return program.log().find("Edit: make box brush") != std::string::npos; }));
        program.xdotool("key F8");
        int status = program.wait_for_exit();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == HOT_RELOAD_EXIT_STATUS) << status << "\n" << program.output();
        std::string out = program.output();
        size_t at = out.find(": process ");
        ASSERT_NE(at, std::string::npos) << out;
        new_instance = pid_t(std::stol(out.substr(at + 10)));
    }
    EXPECT_FALSE(fs::exists(temporary_level));
    EXPECT_FALSE(fs::exists(source + "/hot-reload-editor-state.txt"));
    // The hand-over went on as an autosave of the level, so a new build failing early loses nothing.
    EXPECT_EQ(level_files(source + "/root/resource/levels/.autosave/testing").size(), 1u);
    int built = 0;
    for (const auto& entry : fs::directory_iterator(source + "/root")) built += entry.path().filename().string().starts_with("quillmere_");
    EXPECT_EQ(built, 1);
    {
        Program_Run program(new_instance, source, display.name);
        enter_editor(program);
        EXPECT_NE(program.log().find("Hot reload: resumed the level \"testing\""), std::string::npos) << program.log();
        program.xdotool("key ctrl+s");
        ASSERT_TRUE(eventually([&] { return program.log().find("level saved, took ") != std::string::npos; })) << program.log();
        // Every shipped entity under its id and generation, and the new box with its transform.
        std::map<std::string, std::string> saved = level_files(testing);
        EXPECT_EQ(saved.size(), shipped.size() + 2);
        for (const auto& [name, text] : shipped) EXPECT_EQ(saved[name], text) << name;
        ASSERT_NE(program.close_and_wait(), -1);
        EXPECT_EQ(read_file_or_empty(source + "/editor_state.txt"), STATE);
        EXPECT_TRUE(unexpected_error_lines(program.log()).empty()) << program.log();
    }

    // A broken source: the build fails, this instance stays with its edit.
    write_file_replacing(source + "/source/app/hot_reload_build.cpp", "#error broken on purpose\n");
    write_file_replacing(source + "/editor_state.txt", STATE);
    {
        Program_Run program(source, display.name, "--width 640 --height 360", executable);
        enter_editor(program);
        run_palette_command(program, "make box brush");
        program.xdotool("key F8");
        ASSERT_TRUE(eventually([&] { return program.log().find("Hot reload failed: the build ended with exit status") != std::string::npos; }))
            << program.log();
        EXPECT_FALSE(fs::exists(temporary_level));
        EXPECT_FALSE(fs::exists(source + "/hot-reload-editor-state.txt"));
        EXPECT_NE(program.log().find("Hot reload "), std::string::npos);  // the lines before the build are kept
        program.xdotool("key ctrl+s");
        ASSERT_TRUE(eventually([&] { return count_of(program.log(), "level saved, took ") == 1; })) << program.log();
        // The level saved by the reloaded instance loaded (not the older packed one), and the new box is kept.
        EXPECT_EQ(level_files(testing).size(), shipped.size() + 4);
        int status = program.close_and_wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
    }
}
