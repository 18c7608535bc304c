/*
 * Builds the whole failure report in one string and writes it to standard error at once, then ends
 * the process.
 */
#include "core/assert.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/stack_trace.h"
#include "core/strings.h"

[[noreturn]] void assertion_failed(std::string_view message, Call_Site where) {
    std::string text = format("%:%:%", where.file, where.line, where.column);
    text += ": Assertion failed";
    text += message.empty() ? std::string("!") : format(": %", message);
    text += "\nStack trace:\n";
    text += capture_stack_trace(1);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    // _exit skips atexit handlers and static destructors, so both streams are flushed by hand
    // first.
    _exit(1);
}
