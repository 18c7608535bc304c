#pragma once
// Running the program as a process under an X server of the test's own, the way
// a player meets it: real windows, real key events through xdotool.
#include <sys/types.h>

#include <string>

#include "core/types.h"

#include "program_run.h"

// Starts the program in `directory` with the environment settings and arguments;
// its console output goes to output.txt there.
pid_t start_program(const std::string& directory, const std::string& environment, const std::string& arguments);

// A dedicated server on 127.0.0.1:`port` playing "testing" in `directory`, its leak
// check told the driver's suppressions; `more_arguments` go after the others.
pid_t start_test_server(const std::string& directory, u16 port, const std::string& more_arguments = "");
// True once the server's log in `directory` says it listens.
bool server_listens(const std::string& directory);

// Ends the program if a failed check leaves the test early.
struct Program_Guard {
    pid_t pid;
    ~Program_Guard();
};

// Asks the window to close the way a window manager does.
void request_close(const std::string& display_name, unsigned long window);
// Waits for the program to end; true with its exit status when it did.
bool wait_for_exit(pid_t program, int* status);
