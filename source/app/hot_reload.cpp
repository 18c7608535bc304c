/*
 * Rebuilds the program and hands the session over to the new executable. hot_reload writes the
 * world to a temporary level folder and the editor state to a hand-over file, then runs the build.
 * It copies the result to a numbered executable beside the running one and prunes older numbered
 * copies. Then it closes the log, starts the copy and waits for the copy to delete the temporary
 * folder, which signals take-over, before exiting. At any failing step, fail removes the hand-over
 * files, reopens the log and shows a red on-screen message, and this process keeps running.
 */
#include "app/hot_reload.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/program_logger.h"
#include "core/screen_messages.h"
#include "core/random.h"
#include "editor/editor_startup.h"
#include "editor/editor_state.h"
#include "editor/level_files.h"
#include "entity/world.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view EXECUTABLE_PREFIX = "quillmere_";
// How long the new instance may take to pick up the hand-over (start-up on a
// software renderer under load can take a while).
constexpr f64 TAKE_OVER_SECONDS = 300;

// True only for the prefix followed by one or more digits and nothing else. For example,
// quillmere_42 matches, while quillmere_ and quillmere_4a do not.
bool is_build_executable(const fs::path& path) {
    std::string name = path.filename().string();
    if (!name.starts_with(EXECUTABLE_PREFIX) || name.size() == EXECUTABLE_PREFIX.size()) return false;
    return std::all_of(name.begin() + EXECUTABLE_PREFIX.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The hand-over files go, the log is back and the user is told; the program goes on.
void fail(std::string_view reason) {
    // fail can be reached after close_log_file, so the log is reopened before log_error, or the
    // error would go nowhere.
    remove_directory_tree(level_save_directory(HOT_RELOAD_LEVEL));
    remove_file(std::string(HOT_RELOAD_STATE_FILE));
    reopen_log_file();
    log_error("Hot reload failed: %", reason);
    display_message("hot reload failed, see the log", 6, Color{1, 0.1f, 0.1f, 1});
}

// Waits until the new instance has taken the temporary level (it deletes the
// folder while it starts), or has ended.
bool wait_for_take_over(pid_t pid, const std::string& folder, std::string* reason) {
    u64 start = clock_now_ns();
    // The check polls every 50 ms. It tests for an ended process before the timeout, so a crash is
    // reported with its wait status rather than as a timeout.
    while (directory_exists(folder)) {
        int status = 0;
        if (process_has_ended(pid, &status)) {
            *reason = format("the new instance ended with % before it took over", describe_wait_status(status));
            return false;
        }
        if (seconds_between(start, clock_now_ns()) > TAKE_OVER_SECONDS) {
            // The new instance is killed when it gives up waiting, so no half-started instance is
            // left beside the running one.
            kill_process(pid);
            *reason = format("the new instance did not take over within % seconds and was stopped", TAKE_OVER_SECONDS);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

u32 pick_build_number(const std::string& directory, u64 seed) {
    Random_State random;
    random_seed(&random, seed);
    random_next(&random);
    // The seeded state is advanced once, and its value modulo 100000 is the first candidate. Taken
    // numbers are stepped over with wrap-around; for example, if 99999 exists, 0 is tried next.
    u32 n = u32(random.state % HOT_RELOAD_BUILD_NUMBERS);
    for (u32 tries = 0; tries < HOT_RELOAD_BUILD_NUMBERS && fs::exists(format("%%%", directory, EXECUTABLE_PREFIX, n)); tries += 1)
        n = (n + 1) % HOT_RELOAD_BUILD_NUMBERS;
    return n;
}

// Lists regular files that match is_build_executable and sorts them newest first by write time. It
// keeps the first `kept` and removes the rest, except a file that is the same as `running`. Errors
// go into `error` and are never thrown.
void remove_old_executables(const std::string& directory, size_t kept, const std::string& running) {
    std::error_code error;
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (entry.is_regular_file() && is_build_executable(entry.path())) found.push_back({entry.last_write_time(error), entry.path()});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = kept; i < found.size(); i += 1) {
        if (fs::equivalent(found[i].second, running, error)) continue;
        fs::remove(found[i].second, error);
    }
}

void hot_reload() {
    std::string folder = level_save_directory(HOT_RELOAD_LEVEL);
    std::string state_file(HOT_RELOAD_STATE_FILE);
    // Both hand-over files are written before the build starts, so a failing write costs no build
    // time.
    if (!write_entities(folder, world.slots)) return fail(format("the world could not be written to \"%\"", folder));
    if (!write_editor_state_file(state_file, editor_state)) return fail(format("\"%\" could not be written", state_file));

    Hot_Reload_Build build = hot_reload_build();
    std::string directory = executable_directory();
    u32 n = pick_build_number(directory, clock_now_ns());
    std::string executable = format("%%%", directory, EXECUTABLE_PREFIX, n);
    log_message("Hot reload %: building \"%\" in \"%\"", n, build.source_directory, build.build_directory);
    int status = 0;
    std::string error;
    // run_process_and_wait returns false when the build could not be run at all. A build that ran
    // but failed shows up as a nonzero status on the next line.
    if (!run_process_and_wait(hot_reload_build_command(build), &status, &error)) return fail(error);
    if (status != 0) return fail(format("the build ended with exit status %", status));

    std::error_code copy_error;
    fs::copy_file(build.built_executable, executable, fs::copy_options::overwrite_existing, copy_error);
    if (copy_error) return fail(format("the built executable \"%\" could not be copied to \"%\": %", build.built_executable, executable, copy_error.message()));
    // Owner read, write and execute; group and others read and execute.
    fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec, copy_error);
    // The running path comes from /proc/self/exe, so this process's own executable is never
    // removed even when it is older than the kept ones. The fresh copy is the newest file, so it
    // is among those kept.
    remove_old_executables(directory, HOT_RELOAD_EXECUTABLES_KEPT, fs::read_symlink("/proc/self/exe", copy_error).string());

    // The new instance opens "log.txt" itself, so this one lets go of it first.
    log_message("Hot reload %: starting \"%\"", n, executable);
    close_log_file();
    pid_t pid = -1;
    if (!start_process({executable}, &pid, &error)) return fail(error);
    std::string reason;
    if (!wait_for_take_over(pid, folder, &reason)) return fail(reason);
    // The log is already closed, so the hand-over is reported on stdout. Both streams are flushed
    // because _exit skips stdio flushing and destructors.
    std::printf("Hot reload %u: process %d took over; this one ends with status %d\n", n, int(pid), HOT_RELOAD_EXIT_STATUS);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(HOT_RELOAD_EXIT_STATUS);
}
