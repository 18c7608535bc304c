#pragma once
// Running the program as a process under an X server of the test's own, the way
// a player meets it: real windows, real key events through xdotool.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

// Starts the program in `directory` with the environment settings and arguments;
// its console output goes to output.txt there.
pid_t start_program(const std::string& directory, const std::string& environment, const std::string& arguments);
// Runs a shell command; its output without the trailing newline.
std::string shell(const std::string& command);

// Ends the program if a failed check leaves the test early.
struct Program_Guard {
    pid_t pid;
    ~Program_Guard();
};

// Polls until `done` holds; the bound (in 50 ms polls, a minute by default) only
// keeps a broken run from hanging.
template <typename Done>
bool eventually(Done done, int polls = 1200) {
    for (int attempt = 0; attempt < polls; attempt += 1) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int count_of(const std::string& text, const std::string& needle);

// An X server of the test's own, so that other programs grabbing the pointer or
// the focus on the shared display cannot take the key events.
struct Own_Display {
    pid_t server = -1;
    std::string name;
    bool ready = false;
    Own_Display();
    ~Own_Display();
};

// Asks the window to close the way a window manager does.
void request_close(const std::string& display_name, unsigned long window);
// Waits for the program to end; true with its exit status when it did.
bool wait_for_exit(pid_t program, int* status);
