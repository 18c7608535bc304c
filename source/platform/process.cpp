/*
 * Starts child programs with posix_spawnp and tracks them through their process IDs. start_process
 * only launches the child; run_process_and_wait launches it and then blocks until it ends. Polling
 * (process_has_ended), killing, and turning a wait status into text work on the pid returned by
 * start_process. A wait status can be collected only once, so each child should be reaped through
 * exactly one of these paths.
 */
#include "platform/process.h"

#include <pwd.h>
#include <unistd.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "core/strings.h"

extern char** environ;

bool start_process(const std::vector<std::string>& arguments, pid_t* pid, std::string* error) {
    if (arguments.empty()) {
        *error = "no program to run";
        return false;
    }
    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers; the strings in `arguments` outlive the call.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp reports a program that cannot be executed as its result.
    int result = posix_spawnp(pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        *error = format("could not start \"%\": %", arguments[0], std::strerror(result));
        return false;
    }
    return true;
}

bool run_process_and_wait(const std::vector<std::string>& arguments, int* exit_status, std::string* error) {
    pid_t pid = -1;
    if (!start_process(arguments, &pid, error)) return false;
    int status = 0;
    pid_t waited;
    // A wait interrupted by a signal is retried rather than reported as a failure.
    do waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != pid) {
        *error = format("could not wait for \"%\": %", arguments[0], std::strerror(errno));
        return false;
    }
    if (!WIFEXITED(status)) {
        *error = format("\"%\" ended by %", arguments[0], describe_wait_status(status));
        return false;
    }
    *exit_status = WEXITSTATUS(status);
    return true;
}

// With WNOHANG, waitpid returns 0 while the child is still running, so only a return equal to the
// pid counts as ended.
bool process_has_ended(pid_t pid, int* wait_status) { return waitpid(pid, wait_status, WNOHANG) == pid; }

void kill_process(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // Waiting after the kill reaps the child, so it does not linger as a zombie.
    waitpid(pid, nullptr, 0);
}

std::string describe_wait_status(int wait_status) {
    if (WIFEXITED(wait_status)) return format("exit status %", WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) return format("signal %", WTERMSIG(wait_status));
    return format("wait status %", wait_status);
}

std::string login_name() {
    const passwd* entry = getpwuid(geteuid());
    // getpwuid can return null when the user has no database entry, which is why both the entry
    // and its name are checked.
    return entry && entry->pw_name ? std::string(entry->pw_name) : std::string();
}
