#pragma once
// Broken invariants end the process through the assertion handler: the call site,
// ": Assertion failed", ": " and the message (or "!"), then the stack, status 1.
#include <source_location>
#include <string_view>

[[noreturn]] void assertion_failed(std::string_view message, std::source_location where);

#define qm_assert(condition, ...)                                                   \
    do {                                                                            \
        if (!(condition)) assertion_failed(std::string_view{__VA_ARGS__}, std::source_location::current()); \
    } while (0)
