#include "program_process.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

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

Program_Guard::~Program_Guard() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count += 1;
    return count;
}

Own_Display::Own_Display() {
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

Own_Display::~Own_Display() {
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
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
    return eventually([&] { return waitpid(program, status, WNOHANG) == program; });
}
