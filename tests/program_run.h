#pragma once
// Running the real program in a test: its own X server, the process in a temporary
// working directory, real X events through xdotool, polling for log lines and files.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/math.h"
#include "test_support.h"

// Polls until `done` holds; the bound (five minutes) only keeps a broken run from
// hanging: on a loaded machine a software-rendered frame can take half a minute.
template <typename Done>
bool eventually(Done done) {
    for (int attempt = 0; attempt < 6000; attempt += 1) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The same with a bound of the caller's, in 50 ms polls.
template <typename Done>
bool eventually(Done done, int polls) {
    for (int attempt = 0; attempt < polls; attempt += 1) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Runs a shell command in /tmp; its output without the trailing line break.
std::string shell(const std::string& command);
int count_of(const std::string& text, const std::string& needle);

// A copy of the program in `directory`: the program saves levels beside itself, so
// a copy keeps the tree's levels untouched. Its path.
std::string copy_of_program(const std::string& directory);
// A rectangle of the window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
std::vector<u32> window_pixels(const std::string& display, const std::string& window, int x, int y, int width, int height);

// An X server of the test's own, so that other programs grabbing the pointer or
// the focus on the shared display cannot take the key events.
struct Own_Display {
    pid_t server = -1;
    std::string name;
    bool ready = false;
    Own_Display();
    ~Own_Display();
};

// The program started in `directory` with its output in output.txt there; killed
// when a failed check leaves the test early.
struct Program_Run {
    pid_t pid = -1;
    std::string directory;
    std::string display;
    std::string window;  // X window id, once found
    Program_Run(const std::string& directory, const std::string& display, const std::string& arguments,
                const std::string& executable = QM_EXECUTABLE);
    // A running instance that another process started (a hot reload's new one): it
    // is not this process's child, so its end is seen in /proc.
    Program_Run(pid_t running, const std::string& directory, const std::string& display);
    bool adopted = false;
    ~Program_Run();
    std::string log() const;
    std::string output() const;
    // Waits for a window whose title matches the regular expression.
    bool find_window(const std::string& title_pattern);
    // "xdotool ARGUMENTS" against this program's display.
    std::string xdotool(const std::string& arguments) const;
    // Holds `key` until `done` holds, so a slow frame cannot miss it.
    template <typename Done>
    bool press_until(const std::string& key, Done done) {
        xdotool("windowfocus --sync " + window + " keydown " + key);
        bool seen = eventually(done);
        xdotool("keyup " + key);
        return seen;
    }
    // Asks the window to close the way a window manager does and waits for the exit
    // status; -1 when the process did not end.
    int close_and_wait();
    int wait_for_exit();
};

// The environment of a run: leak suppressions for the driver, a null sound device,
// the validation layer and the display.
std::string program_environment(const std::string& directory, const std::string& display);

// Held by a test that talks to the brush geometry service of the program it runs:
// the port is one per machine, so such tests take turns (other runs of the program
// may still hold it for a while; the service takes it once it is free).
struct Brush_Port_Turn {
    int fd = -1;
    Brush_Port_Turn();
    ~Brush_Port_Turn();
};

// The editor's end-to-end runs: a copy of the program in a directory of its own
// (it saves levels beside itself), a display of its own, and the brush port's turn.
struct Program_Copy_Run {
    Brush_Port_Turn turn;
    Own_Display display;
    Temporary_Directory directory;
    std::string executable = copy_of_program(directory.path);
};

// How many entity files of a level folder hold a brush.
int brush_files_in(const std::string& level_directory);

// The running program's brush geometry service on 127.0.0.1:6001: the whole
// snapshot one connection receives, and the placements it lists.
std::string fetch_brush_snapshot();
struct Snapshot_Brush {
    Vector3 position;
    Quaternion rotation;
    s64 vertex_count = 0;
};
// False when the bytes are not one complete snapshot.
bool parse_brush_snapshot(const std::string& bytes, std::vector<Snapshot_Brush>* brushes);

// Opens the palette, types `text`, presses Enter and waits until the entry `entry` ran.
bool run_palette_entry(Program_Run& program, const std::string& text, const std::string& entry);
// How many brushes the running program's geometry service lists.
size_t brush_count_now();
