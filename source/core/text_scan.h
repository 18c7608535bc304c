#pragma once
// Bounds-checked forward scanning over text, shared by the text readers. No
// procedure here ever reads at or past `end`.
#include <string_view>

#include "core/types.h"

struct Text_Cursor {
    const char* at = nullptr;
    const char* end = nullptr;

    explicit Text_Cursor(std::string_view text) : at(text.data()), end(text.data() + text.size()) {}
    bool done() const { return at >= end; }
    s64 remaining() const { return at < end ? s64(end - at) : 0; }
    std::string_view rest() const { return {at, size_t(remaining())}; }
};

// Steps over up to `count` characters; false when fewer remained.
bool scan_step(Text_Cursor* cursor, s64 count);
void scan_skip_blanks(Text_Cursor* cursor);  // blanks and tabs
// Text up to (not including) the next `delimiter`; found = false when none remains,
// in which case the cursor does not move.
std::string_view scan_until(Text_Cursor* cursor, char delimiter, bool* found);

// Decimal integers: blanks and tabs skipped, an optional sign when signed, digits up
// to the first non-digit. False when no digit was read. Values beyond the range
// saturate.
bool scan_u64(Text_Cursor* cursor, u64* value);
bool scan_s64(Text_Cursor* cursor, s64* value);
// Decimal floating point with optional sign, fraction and exponent, after blanks and tabs.
bool scan_f64(Text_Cursor* cursor, f64* value);
