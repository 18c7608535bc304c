#pragma once
// Child processes started from an argument vector (never through a shell), in the
// working directory of this process.
#include <sys/types.h>

#include <string>
#include <vector>

// Runs `arguments` (the program is looked up on PATH unless it holds a "/") and
// waits for it. False with the reason when it could not start or did not exit
// normally; otherwise its exit status.
bool run_process_and_wait(const std::vector<std::string>& arguments, int* exit_status, std::string* error);
// Starts `arguments` without waiting; false with the reason when it could not be started.
bool start_process(const std::vector<std::string>& arguments, pid_t* pid, std::string* error);
// True once the child has ended, with its wait status.
bool process_has_ended(pid_t pid, int* wait_status);
void kill_process(pid_t pid);
// The name the user logged in under, from the user database; empty when unknown.
std::string login_name();
// "exit status N" or "signal N" for a wait status.
std::string describe_wait_status(int wait_status);
