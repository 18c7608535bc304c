/*
 * Supports tests that run the program for real on a private Xvfb display. Own_Display has to be
 * made first, because Program_Run takes its display name and launches the program with leak
 * suppressions, Vulkan validation and, for windowed runs, a port of its own. find_window has to
 * succeed before close_and_wait, which parses the stored window id. A brush snapshot is pulled
 * over a fixed loopback port and parsed, and Brush_Port_Turn's file lock serializes that port
 * between concurrent tests. run_palette_entry and the log counters compare log contents before and
 * after an action.
 */
#include "program_run.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "driver_leak_suppressions.h"
#include "platform/file_system.h"
#include "test_support.h"

std::string shell(const std::string& command) {
    std::string output;
    run_command(command, "/tmp", &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    // Resuming at at+1 counts overlapping matches: "aa" in "aaa" counts 2.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count += 1;
    return count;
}

Own_Display::Own_Display() {
    // Spreads tests over display numbers by pid: pid 1234 starts at :334 and tries up to 50
    // numbers from there.
    int number = 300 + int(getpid() % 600);
    for (int tries = 0; tries < 50 && !ready; tries += 1, number += 1) {
        // A lock file means another X server holds that number.
        if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
        name = ":" + std::to_string(number);
        server = fork();
        if (server == 0) {
            // -noreset: a server that restarts when its last client leaves can refuse
            // the program that connects right after the readiness probe.
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once a client can connect while this server still runs: a test
        // started at the same moment may have taken the number, and then this
        // server ends and the next number is tried.
        for (int attempt = 0; attempt < 2400; attempt += 1) {
            // Our server already ended, most likely after losing the number to another. Setting -1
            // keeps the destructor from killing it, and the next number is tried.
            if (waitpid(server, nullptr, WNOHANG) == server) {
                server = -1;
                break;
            }
            if (Display* display = XOpenDisplay(name.c_str())) {
                XCloseDisplay(display);
                // The connection could have reached another server on this number, so this server
                // must still be running. The loop waits at most 2400 × 25 ms, about 60 seconds.
                ready = waitpid(server, nullptr, WNOHANG) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
}

Own_Display::~Own_Display() {
    if (server > 0) {
        // Reaping after SIGTERM leaves no zombie behind.
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

std::string program_environment(const std::string& directory, const std::string& display) {
    write_file_replacing(directory + "/leaks.txt", driver_leak_suppressions());
    // The suppressions file is written before the command is built, because the leak checker reads
    // that path when the program starts.
    return "LSAN_OPTIONS=suppressions=" + directory + "/leaks.txt " + null_audio_device_setting(directory) +
           "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation SDL_VIDEODRIVER=x11 DISPLAY=" + display;
}

Program_Run::Program_Run(const std::string& directory_, const std::string& display_, const std::string& arguments, const std::string& executable)
    : directory(directory_), display(display_) {
    // A program in the server role gets a port of its own: tests run side by side.
    bool has_role = arguments.find("--server") != std::string::npos || arguments.find("--client") != std::string::npos ||
                    arguments.find("--headless") != std::string::npos;
    // The role check is a substring search, so any argument containing one of those flags skips
    // the extra port arguments.
    std::string command = "cd '" + directory + "' && exec env " + program_environment(directory, display) + " '" + executable + "' " +
                          arguments + (has_role ? "" : own_server_port_arguments()) + " > output.txt 2>&1";
    // The pid is the program's own, because the shell execs into it.
    pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

namespace {

// Ended, or ended and waiting for a parent that is not this process to reap it.
bool process_gone(pid_t pid) {
    // The command name in parentheses may itself contain ')', so the state letter is taken two
    // characters after the last ')'. For "42 (a) b) Z 1", that letter is 'Z'. A missing file reads
    // as empty and counts as gone.
    std::string stat = read_file_or_empty("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

}  // namespace

Program_Run::Program_Run(pid_t running, const std::string& directory_, const std::string& display_)
    : pid(running), directory(directory_), display(display_), adopted(true) {}

Program_Run::~Program_Run() {
    if (adopted) {
        // An adopted process is not our child, so it cannot be reaped here. It is only killed
        // while it is still alive.
        if (pid > 0 && !process_gone(pid)) kill(pid, SIGKILL);
        return;
    }
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string Program_Run::log() const { return read_file_or_empty(directory + "/log.txt"); }
std::string Program_Run::output() const { return read_file_or_empty(directory + "/output.txt"); }

// DISPLAY is set per command, so xdotool talks to this run's display.
std::string Program_Run::xdotool(const std::string& arguments) const { return shell("DISPLAY=" + display + " xdotool " + arguments); }

std::string copy_of_program(const std::string& directory) {
    std::string executable = directory + "/quillmere";
    // With default options, copy_file throws if the target already exists.
    std::filesystem::copy_file(QM_EXECUTABLE, executable);
    return executable;
}

std::vector<u32> window_pixels(const std::string& display_name, const std::string& window, int x, int y, int width, int height) {
    std::vector<u32> pixels;
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return pixels;
    // std::stoul throws on an empty window id. Masking with 0xFFFFFF drops the top byte, and
    // pixels are stored row by row, so a pixel sits at row × width + column.
    if (XImage* image = XGetImage(display, std::stoul(window), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap)) {
        pixels.reserve(size_t(width) * size_t(height));
        for (int row = 0; row < height; row += 1)
            for (int column = 0; column < width; column += 1) pixels.push_back(u32(XGetPixel(image, column, row) & 0xFFFFFF));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

bool Program_Run::find_window(const std::string& title_pattern) {
    return eventually([&] {
        // head keeps only the first match, and shell trims its newline.
        window = xdotool("search --name '" + title_pattern + "' 2>/dev/null | head -n 1");
        return !window.empty();
    });
}

int Program_Run::wait_for_exit() {
    int status = -1;
    if (adopted) {  // its exit status belongs to its parent; 0 once it is gone
        // 0 here means only that the process is gone, since its real status went to its parent.
        if (!eventually([&] { return process_gone(pid); })) return -1;
        pid = 0;
        return 0;
    }
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    // Clearing pid leaves the destructor nothing to kill.
    pid = 0;
    return status;
}

int Program_Run::close_and_wait() {
    if (Display* x = XOpenDisplay(display.c_str())) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        // This needs a window id from a successful find_window.
        event.xclient.window = std::stoul(window);
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
        XFlush(x);
        XCloseDisplay(x);
    }
    return wait_for_exit();
}

std::string fetch_brush_snapshot() {
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6001);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    // Reads until the peer closes. A failed socket or connect leaves the result empty.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) received.append(buffer, size_t(n));
    }
    ::close(client);
    return received;
}

bool parse_brush_snapshot(const std::string& bytes, std::vector<Snapshot_Brush>* brushes) {
    brushes->clear();
    size_t at = 0;
    auto take = [&](void* out, size_t size) {
        if (at + size > bytes.size()) return false;
        std::memcpy(out, bytes.data() + at, size);
        at += size;
        return true;
    };
    s64 count = 0;
    // The layout is an 8-byte count, then per brush 44 header bytes (8 + 8 + 12 + 16) followed by
    // skipped data.
    if (!take(&count, 8) || count < 0) return false;
    for (s64 i = 0; i < count; i += 1) {
        Snapshot_Brush brush;
        s64 indices = 0;
        if (!take(&brush.vertex_count, 8) || !take(&indices, 8) || !take(&brush.position, 12) || !take(&brush.rotation, 16)) return false;
        // For example, 8 vertices and 36 indices skip 8 × 48 + 36 × 4 = 528 bytes.
        size_t skip = size_t(brush.vertex_count) * 48 + size_t(indices) * 4;
        if (at + skip > bytes.size()) return false;
        at += skip;
        brushes->push_back(brush);
    }
    // Leftover bytes after the last brush also count as a failure.
    return at == bytes.size();
}

Brush_Port_Turn::Brush_Port_Turn() {
    // flock blocks until every other process holding the lock has released it. If open fails, the
    // test goes on without the lock.
    fd = ::open("/tmp/quillmere_brush_service_port.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) ::flock(fd, LOCK_EX);
}

Brush_Port_Turn::~Brush_Port_Turn() {
    if (fd >= 0) ::close(fd);  // closing lets go of the lock
}

bool run_palette_entry(Program_Run& program, const std::string& text, const std::string& entry) {
    // The log only grows, so counts taken beforehand make sure only new lines satisfy the checks
    // below.
    int opened = count_of(program.log(), "Command palette opened");
    std::string running = "Command palette: running \"" + entry + "\"";
    int ran = count_of(program.log(), running);
    if (!program.press_until("Tab", [&] { return count_of(program.log(), "Command palette opened") > opened; })) return false;
    program.xdotool("type --delay 30 '" + text + "'");
    program.xdotool("key Return");
    return eventually([&] { return count_of(program.log(), running) > ran; });
}

size_t brush_count_now() {
    std::vector<Snapshot_Brush> brushes;
    // size_t(-1) marks a failed fetch or parse and cannot be mistaken for a real count.
    if (!parse_brush_snapshot(fetch_brush_snapshot(), &brushes)) return size_t(-1);
    return brushes.size();
}

int brush_files_in(const std::string& level_directory) {
    int count = 0;
    std::error_code error;
    // The error_code overload turns a missing directory into zero iterations, so the count is 0.
    for (const auto& entry : std::filesystem::directory_iterator(level_directory, error))
        if (read_file_or_empty(entry.path()).find("TYPE(Brush_Entity)") != std::string::npos) count += 1;
    return count;
}
