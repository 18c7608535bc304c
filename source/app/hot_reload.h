#pragma once
// Hot reload from the editor (F8): the world goes to a temporary level and the
// editor state to a hand-over file, the program's own build runs, the new
// executable starts and takes them over, and this process ends with status 100.
// When any step fails the program says so, cleans up and keeps running.
#include <string>
#include <vector>

#include "core/types.h"

constexpr int HOT_RELOAD_EXIT_STATUS = 100;
constexpr u32 HOT_RELOAD_BUILD_NUMBERS = 100000;
// Executables "quillmere_N" kept beside the running one; older ones are removed.
constexpr size_t HOT_RELOAD_EXECUTABLES_KEPT = 3;

// Where this executable was built from, fixed when the build was configured.
struct Hot_Reload_Build {
    std::string source_directory;
    std::string build_directory;
    std::string built_executable;  // what the build writes
    std::string cmake;             // the build tool
};
Hot_Reload_Build hot_reload_build();
// The build tool's argument vector for the executable and its packed content.
std::vector<std::string> hot_reload_build_command(const Hot_Reload_Build& build);

// A build number below 100000 whose "quillmere_N" does not yet exist in `directory`.
u32 pick_build_number(const std::string& directory, u64 seed);
// Removes the oldest "quillmere_N" files of `directory` beyond the newest `kept`,
// never `running`.
void remove_old_executables(const std::string& directory, size_t kept, const std::string& running);

// Does not return when the new instance has started.
void hot_reload();
