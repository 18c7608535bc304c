// The program as a player meets it: started under the X server, driven with real
// key events, and closed through the window's close request.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/file_system.h"
#include "program_run.h"
#include "test_support.h"

TEST(App_Modes_Run, F5SwitchesModesAndClosingSavesTheEditorState) {
    Own_Display display;
    ASSERT_TRUE(display.ready) << "the test's X server did not start";
    Temporary_Directory directory;
    Program_Run program(directory.path, display.name, "--width 640 --height 360");
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.find_window("^Quillmere - Game$")) << program.output();
    ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; }));

    // A key counts when an update sees it go down; it is held until the switch
    // shows, however long a frame takes on a software renderer.
    EXPECT_TRUE(program.press_until("F5", [&] { return program.log().find("Changed to editor") != std::string::npos; }));
    EXPECT_TRUE(eventually([&] { return program.xdotool("getwindowname " + program.window) == "Quillmere - Editor"; }));
    EXPECT_TRUE(program.press_until("F5", [&] { return count_of(program.log(), "Changed to game") == 2; }));
    EXPECT_TRUE(eventually([&] { return program.xdotool("getwindowname " + program.window) == "Quillmere - Game"; }));

    int status = program.close_and_wait();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.output();
    EXPECT_EQ(read_file_or_empty(directory.path + "/editor_state.txt"),
              "camera_pitch = 35\ncamera_yaw = 40\ncamera_position = -10 10 -10\ncamera_position_target = -10 10 -10\n"
              "camera_position_velocity = 0 0 0\ncamera_fov = 85\ncamera_multiplier = 1\nloaded_level = testing\n"
              "primary_selected_entity = 0\ngrid_step = 0.25\n");
    std::string log = program.log();
    EXPECT_TRUE(unexpected_error_lines(log).empty()) << log;
}

TEST(App_Modes_Run, TerminationSignalEndsTheLoopAndSavesTheEditorState) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    Temporary_Directory directory;
    write_file_replacing(directory.path + "/editor_state.txt", "camera_fov = 70\nloaded_level = editor_default\n");
    Program_Run program(directory.path, display, "--width 320 --height 200");
    ASSERT_TRUE(eventually([&] { return program.log().find("Changed to game") != std::string::npos; }));
    kill(program.pid, SIGTERM);
    int status = program.wait_for_exit();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string state = read_file_or_empty(directory.path + "/editor_state.txt");
    EXPECT_NE(state.find("camera_fov = 70\n"), std::string::npos) << state;  // read at start, kept, written back
    EXPECT_NE(state.find("loaded_level = editor_default\n"), std::string::npos);
}
