#pragma once
// The process logger: every report goes through one procedure, which the program
// installs at start-up (the console and "log.txt"); before that, standard error.
#include <string>
#include <string_view>

#include "core/strings.h"
#include "core/types.h"

enum Log_Flags : u32 {
    NONE = 0,
    ERROR = 1,
    WARNING = 2,
    CONTENT = 4,
    TO_FILE_ONLY = 8,
    VERBOSE_ONLY = 16,
    VERY_VERBOSE_ONLY = 32,
    TOPIC_ONLY = 64,
};

enum class Log_Level : u32 { NORMAL = 0, VERBOSE = 1, VERY_VERBOSE = 2 };

struct Source_Code_Location {
    std::string_view fully_pathed_filename;
    s64 line_number = 0;
    s64 character_number = 0;
};

struct Log_Section {
    std::string_view name;
};

struct Log_Info {
    u64 source_identifier = 0;
    Source_Code_Location location;
    u32 common_flags = NONE;
    u32 user_flags = 0;
    const Log_Section* section = nullptr;
};

extern const Log_Section LOG_SECTION_VULKAN;
extern const Log_Section LOG_SECTION_NETWORK;
extern const Log_Section LOG_SECTION_AUDIO;
extern const Log_Section LOG_SECTION_STBI;

using Logger_Proc = void (*)(std::string_view message, const Log_Info& info, void* user_data);

// The logger every log call goes through; the program installs its own at start-up,
// tests may install a recorder. A null procedure or a reset means standard error.
void set_process_logger(Logger_Proc proc, void* user_data);
void reset_process_logger();
void log_with_info(std::string_view message, const Log_Info& info);

template <typename... Args>
void log_message(std::string_view fmt, const Args&... args) {
    log_with_info(format(fmt, args...), Log_Info{});
}

template <typename... Args>
void log_error(std::string_view fmt, const Args&... args) {
    Log_Info info;
    info.common_flags = ERROR;
    log_with_info(format(fmt, args...), info);
}

template <typename... Args>
void log_in_section(const Log_Section& section, u32 flags, std::string_view fmt, const Args&... args) {
    Log_Info info;
    info.common_flags = flags;
    info.section = &section;
    log_with_info(format(fmt, args...), info);
}
