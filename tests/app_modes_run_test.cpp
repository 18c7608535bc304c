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
#include "test_support.h"

namespace {

pid_t start_program(const std::string& directory, const std::string& environment, const std::string& arguments) {
    std::string command = "cd '" + directory + "' && exec env " + environment + " '" + QM_EXECUTABLE + "' " + arguments +
                          " > output.txt 2>&1";
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

std::string shell(const std::string& command) {
    std::string output;
    run_command(command, "/tmp", &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// Ends the program if a failed check leaves the test early.
struct Program_Guard {
    pid_t pid;
    ~Program_Guard() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Polls until `done` holds; the bound only keeps a broken run from hanging.
template <typename Done>
bool eventually(Done done) {
    for (int attempt = 0; attempt < 1200; attempt += 1) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count += 1;
    return count;
}

// An X server of the test's own, so that other programs grabbing the pointer or
// the focus on the shared display cannot take the key events.
struct Own_Display {
    pid_t server = -1;
    std::string name;
    bool ready = false;
    Own_Display() {
        int number = 300 + int(getpid() % 600);
        while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) number += 1;
        name = ":" + std::to_string(number);
        server = fork();
        if (server == 0) {
            // -noreset: a server that restarts when its last client leaves can refuse
            // the program that connects right after the readiness probe.
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once a client can connect (a socket file alone may be a stale one).
        for (int attempt = 0; attempt < 2400 && !ready; attempt += 1) {
            if (Display* display = XOpenDisplay(name.c_str())) {
                XCloseDisplay(display);
                ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~Own_Display() {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
};

// Asks the window to close the way a window manager does.
void request_close(const std::string& display_name, unsigned long window) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

}  // namespace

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
