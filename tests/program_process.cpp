/*
 * Launches the program as a child process through the shell and lets a test poke at that process
 * from outside. A test starts it with start_program or start_test_server, keeps the pid in a
 * Program_Guard, and then polls with server_listens or wait_for_exit. request_close asks a window
 * to close by sending it the client message a window manager would send. The guard kills the
 * process only if it still runs unreaped, so a test that reaps it through wait_for_exit leaves the
 * guard nothing to do.
 */
#include "program_process.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_leak_suppressions.h"
#include "platform/file_system.h"
#include "test_support.h"

pid_t start_program(const std::string& directory, const std::string& environment, const std::string& arguments) {
    // The directory and executable are single-quoted, while the environment and arguments are left
    // bare so the shell splits them into words. exec replaces the shell, so the forked pid is the
    // program's own pid for kill and waitpid.
    std::string command = "cd '" + directory + "' && exec env " + environment + " '" + QM_EXECUTABLE + "' " + arguments +
                          " > output.txt 2>&1";
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // _exit skips the copied parent's atexit handlers and stdio flushing if exec fails, and
        // 127 becomes the exit status the parent sees.
        _exit(127);
    }
    return child;
}

Program_Guard::~Program_Guard() {
    // WNOHANG yields 0 only while the child runs unreaped. After wait_for_exit has reaped it,
    // waitpid fails and nothing is killed.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void request_close(const std::string& display_name, unsigned long window) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return;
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

bool wait_for_exit(pid_t program, int* status) {
    // status is filled in only when waitpid actually reaps this child.
    return eventually([&] { return waitpid(program, status, WNOHANG) == program; });
}

pid_t start_test_server(const std::string& directory, u16 port, const std::string& more_arguments) {
    write_file_replacing(directory + "/leaks.txt", driver_leak_suppressions());
    // `-u DISPLAY` removes any inherited display, so the headless server cannot reach an X server.
    return start_program(directory, "-u DISPLAY LSAN_OPTIONS=suppressions=" + directory + "/leaks.txt",
                         "--headless --level testing --server 127.0.0.1 " + std::to_string(port) + more_arguments);
}

bool server_listens(const std::string& directory) {
    // A missing log reads as empty, so polling before the file exists simply stays false.
    return eventually([&] { return read_file_or_empty(directory + "/log.txt").find("Listening for connections on") != std::string::npos; });
}
