#pragma once
// Broken invariants end the process through the assertion handler: the call site,
// ": Assertion failed", ": " and the message (or "!"), then the stack, status 1.
#include "core/call_site.h"
#include <string_view>

[[noreturn]] void assertion_failed(std::string_view message, Call_Site where);

#define qm_assert(condition, ...)                                                   \
    do {                                                                            \
        if (!(condition)) assertion_failed(std::string_view{__VA_ARGS__}, QM_HERE); \
    } while (0)
