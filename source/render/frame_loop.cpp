// A minimal main loop until the real one exists: pump window events, draw a clear
// frame, present; the window's close or the frame limit ends it.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/launch_settings.h"
#include "app/log.h"
#include "app/startup_hooks.h"
#include "platform/window.h"
#include "render/minimal_frame.h"
#include "render/render_context.h"

namespace {

// Seconds since the process started, from the kernel's record of its start.
f64 seconds_since_process_start() {
    FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) return -1;
    char buffer[1024] = {};
    size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[got] = 0;
    // Field 22 (start time in clock ticks since boot) follows the command name in parentheses.
    const char* at = std::strrchr(buffer, ')');
    if (!at) return -1;
    unsigned long long start_ticks = 0;
    int field = 2;
    for (const char* p = at + 1; *p && field < 22; p += 1)
        if (*p == ' ') {
            field += 1;
            if (field == 22) start_ticks = std::strtoull(p + 1, nullptr, 10);
        }
    timespec now = {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return f64(now.tv_sec) + f64(now.tv_nsec) / 1e9 - f64(start_ticks) / f64(sysconf(_SC_CLK_TCK));
}

// Resident memory of the process in MiB, from the kernel's page counts.
f64 resident_mebibytes() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return -1;
    unsigned long long total = 0, resident = 0;
    int got = std::fscanf(file, "%llu %llu", &total, &resident);
    std::fclose(file);
    if (got != 2) return -1;
    return f64(resident) * f64(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

void run_main_loop() {
    s64 frames = 0;
    bool first_presented = false;
    while (!main_window.close_requested) {
        pump_window_events(&main_window);
        if (main_window.close_requested) break;
        s64 width = 0, height = 0;
        window_client_size(main_window, &width, &height);
        if (main_window.minimized || width == 0 || height == 0) {
            usleep(16000);  // nothing to show: skip the frame without spinning
        } else {
            bool presented = draw_clear_frame(&vulkan_context, &render_context);
            if (presented && !first_presented) {
                first_presented = true;
                log_message("first frame presented % s after process start; resident memory % MiB\n", seconds_since_process_start(),
                            resident_mebibytes());
            }
        }
        // Skipped frames count too, so that a limit ends a minimised run as well.
        frames += 1;
        if (launch_settings.exit_after_frames > 0 && frames >= launch_settings.exit_after_frames) break;
    }
    if (!launch_settings.screenshot_path.empty()) write_last_frame_png(&vulkan_context, &render_context, launch_settings.screenshot_path);
    // Let the last frames finish before the process goes away under the driver.
    if (vulkan_context.device) vkd.vkDeviceWaitIdle(vulkan_context.device);
}
