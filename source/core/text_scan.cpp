/*
 * Scanning over a Text_Cursor, which is a position and an end in text that is not null-terminated.
 * Each scanner skips spaces and tabs first, then reads its token and advances the cursor past it
 * only on success. A failed number scan may still have moved past the blanks, or, for integers,
 * past a sign. Values too large to hold saturate rather than fail.
 */
#include "core/text_scan.h"

#include <charconv>
#include <cstring>
#include <limits>

// If too few characters remain, the cursor goes to the end and false is returned, so a later scan
// sees empty text.
bool scan_step(Text_Cursor* cursor, s64 count) {
    if (cursor->remaining() < count) {
        cursor->at = cursor->end;
        return false;
    }
    cursor->at += count;
    return true;
}

void scan_skip_blanks(Text_Cursor* cursor) {
    while (cursor->at < cursor->end && (*cursor->at == ' ' || *cursor->at == '\t')) cursor->at += 1;
}

// The cursor stops on the delimiter, not after it. When the delimiter is absent, the cursor stays
// put and empty text is returned.
std::string_view scan_until(Text_Cursor* cursor, char delimiter, bool* found) {
    const char* hit = cursor->at < cursor->end
                          ? static_cast<const char*>(std::memchr(cursor->at, delimiter, size_t(cursor->end - cursor->at)))
                          : nullptr;
    *found = hit != nullptr;
    if (!hit) return {};
    std::string_view text(cursor->at, size_t(hit - cursor->at));
    cursor->at = hit;
    return text;
}

namespace {

bool scan_digits(Text_Cursor* cursor, u64* value) {
    u64 result = 0;
    bool any = false, overflow = false;
    while (cursor->at < cursor->end && *cursor->at >= '0' && *cursor->at <= '9') {
        u64 digit = u64(*cursor->at - '0');
        // Overflow saturates to the u64 maximum, but the digits are still consumed so the cursor
        // ends after the number.
        if (result > (std::numeric_limits<u64>::max() - digit) / 10) overflow = true;
        else result = result * 10 + digit;
        any = true;
        cursor->at += 1;
    }
    *value = overflow ? std::numeric_limits<u64>::max() : result;
    return any;
}

}  // namespace

bool scan_u64(Text_Cursor* cursor, u64* value) {
    scan_skip_blanks(cursor);
    return scan_digits(cursor, value);
}

bool scan_s64(Text_Cursor* cursor, s64* value) {
    scan_skip_blanks(cursor);
    bool negative = false;
    if (cursor->at < cursor->end && (*cursor->at == '-' || *cursor->at == '+')) {
        negative = *cursor->at == '-';
        cursor->at += 1;
    }
    u64 magnitude = 0;
    if (!scan_digits(cursor, &magnitude)) return false;
    // A negative number may reach 2^63, so "-9223372036854775808" gives the s64 minimum, while
    // larger magnitudes clamp.
    const u64 limit = negative ? u64(std::numeric_limits<s64>::max()) + 1 : u64(std::numeric_limits<s64>::max());
    if (magnitude > limit) magnitude = limit;
    *value = negative ? s64(0 - magnitude) : s64(magnitude);
    return true;
}

bool scan_f64(Text_Cursor* cursor, f64* value) {
    scan_skip_blanks(cursor);
    const char* start = cursor->at;
    bool negative = false;
    if (start < cursor->end && (*start == '-' || *start == '+')) {
        negative = *start == '-';
        start += 1;
    }
    // A second sign ("--1", "+-1") is not a number.
    if (start < cursor->end && (*start == '-' || *start == '+')) return false;
    f64 result = 0;
    // from_chars rejects a leading "+", which is why the sign was taken off by hand above.
    auto parsed = std::from_chars(start, cursor->end, result, std::chars_format::general);
    if (parsed.ec == std::errc::invalid_argument) return false;
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large or too small to hold: infinity or zero, keeping the sign.
        bool small = start < parsed.ptr && (*start == '0' || *start == '.');
        for (const char* c = start; c < parsed.ptr; c += 1)
            if (*c == 'e' || *c == 'E') small = c + 1 < parsed.ptr && c[1] == '-';
        result = small ? 0.0 : std::numeric_limits<f64>::infinity();
    }
    *value = negative ? -result : result;
    // The cursor moves only past a number that was read.
    cursor->at = parsed.ptr;
    return true;
}
