#include "core/strings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void append_float(std::string* out, f64 value) {
    char buffer[512];
    int length = std::snprintf(buffer, sizeof buffer, "%.6f", value);
    if (length <= 0) return;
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
