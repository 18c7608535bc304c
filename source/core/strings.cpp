/*
 * Turns numbers into the program's text form. append_float tries an exact integer-only path for
 * values that are single precision and below 2^32 in size. It falls back to snprintf with "%.6f"
 * and trims trailing zeros and a bare point. Both paths print the same six-digit rounding, so text
 * does not depend on which path ran. Integers go through std::to_chars.
 */
#include "core/strings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// printf("%.6f") for values that are exactly single precision and below 2^32: the
// exact binary value times 10^6, rounded half to even, in integer arithmetic.
bool append_float_fast(std::string* out, f64 value) {
    f32 narrow = f32(value);
    // The value must survive a round trip through f32 and be below 2^32 in size; otherwise the
    // slow path takes it.
    if (f64(narrow) != value || !(std::fabs(value) < 4294967296.0)) return false;
    u32 bits;
    std::memcpy(&bits, &narrow, 4);
    bool negative = bits >> 31;
    u32 exponent_field = (bits >> 23) & 0xFF;
    u64 mantissa = bits & 0x7FFFFF;
    // Subnormal floats have no implicit bit and a fixed exponent of -149.
    s32 exponent = -149;
    if (exponent_field) {
        mantissa |= 0x800000;
        exponent = s32(exponent_field) - 150;
    }
    u64 scaled = 0;
    if (exponent >= 0) {
        // The value is below 2^32, so mantissa << exponent fits in 32 bits, and times 10^6 it
        // stays below 2^52.
        scaled = (mantissa << exponent) * 1000000ull;
    } else {
        u64 t = mantissa * 1000000ull;  // below 2^44
        u32 shift = u32(-exponent);
        // Shifts of 64 or more would be undefined. t is below 2^44, so such a value rounds to 0
        // anyway.
        if (shift < 64) {
            u64 q = t >> shift;
            u64 r = t & ((u64(1) << shift) - 1);
            u64 half = u64(1) << (shift - 1);
            // Round half to even. Example: 0.5 has mantissa 2^23 and exponent -24, so t >> 24 =
            // 500000 with remainder 0, and the text is "0.5".
            if (r > half || (r == half && (q & 1))) q += 1;
            scaled = q;
        }
    }
    char buffer[32];
    char* at = buffer;
    if (negative) *at++ = '-';
    // Negative zero prints as "-0", since the sign comes from the bit.
    at = std::to_chars(at, buffer + sizeof buffer, scaled / 1000000ull).ptr;
    u32 fraction = u32(scaled % 1000000ull);
    if (fraction) {
        *at++ = '.';
        char digits[6];
        for (int i = 5; i >= 0; i -= 1) {
            digits[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        int used = 6;
        while (digits[used - 1] == '0') used -= 1;
        std::memcpy(at, digits, size_t(used));
        at += used;
    }
    out->append(buffer, size_t(at - buffer));
    return true;
}

}  // namespace

void append_float(std::string* out, f64 value) {
    if (append_float_fast(out, value)) return;
    char buffer[512];
    int length = std::snprintf(buffer, sizeof buffer, "%.6f", value);
    if (length <= 0) return;
    // Clamped to the buffer when snprintf reports a longer text than it wrote.
    if (length >= int(sizeof buffer)) length = int(sizeof buffer) - 1;
    // "inf" and "nan" carry no point; only fixed-point text is trimmed.
    bool has_point = false;
    for (int i = 0; i < length; i += 1) has_point |= buffer[i] == '.';
    if (has_point) {
        while (length > 0 && buffer[length - 1] == '0') length -= 1;
        if (length > 0 && buffer[length - 1] == '.') length -= 1;
    }
    out->append(buffer, size_t(length));
}

std::string format_float(f64 value) {
    std::string out;
    append_float(&out, value);
    return out;
}

void append_integer(std::string* out, s64 value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, result.ptr);
}

void append_unsigned(std::string* out, u64 value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, result.ptr);
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
