/*
 * Holds the one process-wide logger that every report goes through, and the named sections reports
 * can carry. The logger and its data are plain globals, swapped by set_process_logger without any
 * lock.
 */
#include "core/log.h"

#include <unistd.h>

#include <string>

const Log_Section LOG_SECTION_VULKAN{"Vulkan"};
const Log_Section LOG_SECTION_NETWORK{"Network"};
const Log_Section LOG_SECTION_AUDIO{"Audio"};
const Log_Section LOG_SECTION_STBI{"STBI"};

namespace {

// Until a program installs its own logger, reports go to standard error, a line each.
void standard_error_logger(std::string_view message, const Log_Info& info, void*) {
    // An empty report writes nothing.
    if (message.empty()) return;
    std::string line;
    if (info.common_flags & ERROR) line += "ERROR: ";
    if (info.section) line += "[" + std::string(info.section->name) + "] ";
    line += message;
    // Adds a newline only when missing, so each report ends as exactly one line.
    if (line.back() != '\n') line.push_back('\n');
    // One write call per report; a failed write is ignored.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

Logger_Proc process_logger = standard_error_logger;
void* process_logger_data = nullptr;

}  // namespace

void set_process_logger(Logger_Proc proc, void* user_data) {
    // Null restores the standard error logger, which is how reset_process_logger works.
    process_logger = proc ? proc : standard_error_logger;
    process_logger_data = user_data;
}

void reset_process_logger() { set_process_logger(nullptr, nullptr); }

void log_with_info(std::string_view message, const Log_Info& info) { process_logger(message, info, process_logger_data); }
