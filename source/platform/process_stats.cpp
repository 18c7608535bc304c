#include "platform/process_stats.h"

#include <SDL2/SDL.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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


f64 display_refresh_interval() {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 1.0 / 60.0;
    return 1.0 / f64(mode.refresh_rate);
}
