#pragma once
// Running the program as a process under an X server of the test's own, the way
// a player meets it: real windows, real key events through xdotool.
#include <sys/types.h>

#include <string>

#include "program_run.h"

// Starts the program in `directory` with the environment settings and arguments;
// its console output goes to output.txt there.
pid_t start_program(const std::string& directory, const std::string& environment, const std::string& arguments);

// Ends the program if a failed check leaves the test early.
struct Program_Guard {
    pid_t pid;
    ~Program_Guard();
};

// Asks the window to close the way a window manager does.
void request_close(const std::string& display_name, unsigned long window);
// Waits for the program to end; true with its exit status when it did.
bool wait_for_exit(pid_t program, int* status);
