/*
 * Writes each log report to the console, with a coloured section tag and red for errors, and to a
 * log file opened on the first report. The file is "log.txt" held with an exclusive lock; when
 * another process holds it, a name stamped with the UTC time is used instead. One mutex guards the
 * descriptor and the console writes for reporting, closing and reopening alike. After
 * close_log_file a later report reopens "log.txt" in append mode, since log_file_started was set
 * when it was first opened.
 */
#include "app/program_logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/file_system.h"

namespace {

// -1 while no file is open; each file write checks it.
int log_file = -1;
// Only the first opening of a run empties the file: a late report (a thread that ends
// after the run closed the log) must not wipe what the run wrote.
bool log_file_started = false;

std::mutex& console_lock() {
    // A function-local static, so it exists whenever the first report comes, whatever the order of
    // static initialisation.
    static std::mutex lock;  // created on first use
    return lock;
}

// Opens the named file only if no other process holds it, then empties it (or,
// when reopening, goes on at its end).
int open_exclusive(const char* name, bool keep = false) {
    // O_CLOEXEC keeps child processes from inheriting the descriptor.
    int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC | (keep ? O_APPEND : 0), 0644);
    if (fd < 0) return -1;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; truncation comes only
    // after the lock is held, so a file another process holds is never emptied.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || (!keep && ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void open_log_file() {
    log_file = open_exclusive("log.txt", log_file_started);
    if (log_file >= 0) {
        log_file_started = true;
        return;
    }
    std::fputs("Using alternative log filename...\n", stdout);
    std::fflush(stdout);
    time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    // Year, month, day, hour, minute and second joined by underscores, without zero padding.
    std::string stamp = format("%_%_%_%_%_%", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string name = format("log_%.txt", stamp);
    log_file = open_exclusive(name.c_str());
    if (log_file < 0) {
        std::fputs(format("Failed to open log_%.txt for writing.", stamp).c_str(), stderr);
        std::fflush(stderr);
    }
}

std::string_view section_color(std::string_view name) {
    // ANSI colour codes: green, magenta, and blue for every other section.
    if (name == "Network") return "\x1b[32m";
    if (name == "Vulkan") return "\x1b[35m";
    return "\x1b[34m";
}

}  // namespace

void program_logger(std::string_view message, const Log_Info& info) {
    // Empty messages are dropped, which also makes text.back() below valid.
    if (message.empty()) return;
    std::lock_guard<std::mutex> guard(console_lock());
    if (log_file < 0) open_log_file();

    bool is_error = (info.common_flags & ERROR) != 0;
    int console = is_error ? STDERR_FILENO : STDOUT_FILENO;
    // Flushing the stdio buffers first keeps earlier buffered output ahead of these direct writes.
    std::fflush(stdout);
    std::fflush(stderr);

    if (is_error && log_file >= 0) write_all(log_file, "ERROR: ");
    if (info.section) {
        std::string prefix = format("%[%] \x1b[0m", section_color(info.section->name), info.section->name);
        write_all(console, prefix);
        if (log_file >= 0) write_all(log_file, format("[%] ", info.section->name));
    }
    // The red codes go to stdout even when the message itself goes to stderr.
    if (is_error) write_all(STDOUT_FILENO, "\x1b[31m");
    std::string text(message);
    // A newline is appended only when the message lacks one.
    if (text.back() != '\n') text.push_back('\n');
    write_all(console, text);
    if (log_file >= 0) write_all(log_file, text);
    if (is_error) write_all(STDOUT_FILENO, "\x1b[0m");
}

void install_program_logger() {
    set_process_logger([](std::string_view message, const Log_Info& info, void*) { program_logger(message, info); }, nullptr);
}

void reopen_log_file() {
    std::lock_guard<std::mutex> guard(console_lock());
    // Does nothing when a file is already open.
    if (log_file < 0) log_file = open_exclusive("log.txt", true);
}

void close_log_file() {
    std::lock_guard<std::mutex> guard(console_lock());
    if (log_file >= 0) ::close(log_file);
    log_file = -1;
}
