#pragma once
// The program's own logger: every report goes to the console (with ANSI colours) and
// to "log.txt" in the working directory.
#include <string_view>

#include "core/log.h"

void program_logger(std::string_view message, const Log_Info& info);
// Makes program_logger the process logger.
void install_program_logger();

// Closes the log file at the end of the run. A report after it opens the file again
// and goes on at its end.
void close_log_file();
// After close_log_file: "log.txt" again, appending to what it holds.
void reopen_log_file();
