// The program as a player meets it: started under the X server, driven with real
// key events, and closed through the window's close request.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "driver_leak_suppressions.h"
#include "platform/file_system.h"
#include "program_process.h"
#include "test_support.h"

TEST(App_Modes_Run, F5SwitchesModesAndClosingSavesTheEditorState) {
    Own_Display display;
    ASSERT_TRUE(display.ready) << "the test's X server did not start";
    Temporary_Directory directory;
    write_file_replacing(directory.path + "/leaks.txt", driver_leak_suppressions());
    std::string environment = "LSAN_OPTIONS=suppressions=" + directory.path + "/leaks.txt " +
                              null_audio_device_setting(directory.path) + "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation SDL_VIDEODRIVER=x11 DISPLAY=" + display.name;
    pid_t program = start_program(directory.path, environment, "--width 640 --height 360");
    ASSERT_GT(program, 0);
    Program_Guard guard{program};
    std::string log_path = directory.path + "/log.txt";

    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = shell("DISPLAY=" + display.name + " xdotool search --name '^Quillmere - Game$' 2>/dev/null | head -n 1");
        return !window.empty();
    })) << read_file_or_empty(directory.path + "/output.txt");
    ASSERT_TRUE(eventually([&] { return read_file_or_empty(log_path).find("Changed to game") != std::string::npos; }));

    // A key counts when an update sees it go down; it is held until the switch
    // shows, however long a frame takes on a software renderer.
    std::string x = "DISPLAY=" + display.name + " xdotool ";
    auto press_until = [&](const char* key, auto switched) {
        shell(x + "windowfocus --sync " + window + " && " + x + "keydown " + key);
        bool seen = eventually(switched);
        shell(x + "keyup " + key);
        return seen;
    };
    EXPECT_TRUE(press_until("F5", [&] { return read_file_or_empty(log_path).find("Changed to editor") != std::string::npos; }));
    EXPECT_TRUE(eventually([&] { return shell("DISPLAY=" + display.name + " xdotool getwindowname " + window) == "Quillmere - Editor"; }));
    EXPECT_TRUE(press_until("F5", [&] { return count_of(read_file_or_empty(log_path), "Changed to game") == 2; }));
    EXPECT_TRUE(eventually([&] { return shell("DISPLAY=" + display.name + " xdotool getwindowname " + window) == "Quillmere - Game"; }));

    request_close(display.name, std::stoul(window));
    int status = -1;
    bool ended = eventually([&] { return waitpid(program, &status, WNOHANG) == program; });
    if (ended) guard.pid = 0;
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file_or_empty(directory.path + "/output.txt");
    EXPECT_EQ(read_file_or_empty(directory.path + "/editor_state.txt"),
              "camera_pitch = 35\ncamera_yaw = 40\ncamera_position = -10 10 -10\ncamera_position_target = -10 10 -10\n"
              "camera_position_velocity = 0 0 0\ncamera_fov = 85\ncamera_multiplier = 1\nloaded_level = testing\n"
              "primary_selected_entity = 0\n");
    std::string log = read_file_or_empty(log_path);
    EXPECT_TRUE(unexpected_error_lines(log).empty()) << log;
}

TEST(App_Modes_Run, TerminationSignalEndsTheLoopAndSavesTheEditorState) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X server (Xvfb) named by DISPLAY";
    Temporary_Directory directory;
    write_file_replacing(directory.path + "/leaks.txt", driver_leak_suppressions());
    write_file_replacing(directory.path + "/editor_state.txt", "camera_fov = 70\nloaded_level = editor_default\n");
    std::string environment = "LSAN_OPTIONS=suppressions=" + directory.path + "/leaks.txt " + null_audio_device_setting(directory.path);
    pid_t program = start_program(directory.path, environment, "--width 320 --height 200");
    Program_Guard guard{program};
    ASSERT_TRUE(eventually([&] { return read_file_or_empty(directory.path + "/log.txt").find("Changed to game") != std::string::npos; }));
    kill(program, SIGTERM);
    int status = -1;
    bool ended = eventually([&] { return waitpid(program, &status, WNOHANG) == program; });
    if (ended) guard.pid = 0;
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string state = read_file_or_empty(directory.path + "/editor_state.txt");
    EXPECT_NE(state.find("camera_fov = 70\n"), std::string::npos) << state;  // read at start, kept, written back
    EXPECT_NE(state.find("loaded_level = editor_default\n"), std::string::npos);
}
