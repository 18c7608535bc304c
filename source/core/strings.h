/*
 * "%"-placeholder formatting, built from overloads of append_format_value chosen per argument
 * type. format walks the format string one "%" at a time and gives each one the next argument.
 * Floats use append_float and integers use to_chars, so all formatted text shares one notation.
 */
#pragma once
// Text helpers: the program's float notation and "%"-placeholder formatting.
#include <string>
#include <string_view>
#include <type_traits>

#include "core/types.h"

// Fixed-point with six fraction digits, trailing zeros and a bare point removed;
// negative zero keeps its sign ("-0").
void append_float(std::string* out, f64 value);
// A one-value wrapper over append_float.
std::string format_float(f64 value);

void append_integer(std::string* out, s64 value);
void append_unsigned(std::string* out, u64 value);

inline void append_format_value(std::string* out, std::string_view v) { out->append(v); }
inline void append_format_value(std::string* out, const char* v) { out->append(v ? v : ""); }
inline void append_format_value(std::string* out, const std::string& v) { out->append(v); }
// char and bool are non-template overloads, so they win over the integral template: 'a' prints as
// a character and true as "true".
inline void append_format_value(std::string* out, char v) { out->push_back(v); }
inline void append_format_value(std::string* out, bool v) { out->append(v ? "true" : "false"); }
// An f32 is widened to f64 exactly, so append_float's fast path applies.
inline void append_format_value(std::string* out, f32 v) { append_float(out, v); }
inline void append_format_value(std::string* out, f64 v) { append_float(out, v); }
template <typename T>
    requires std::is_integral_v<T>
void append_format_value(std::string* out, T v) {
    // Signed types widen to s64 and unsigned types to u64 before printing.
    if constexpr (std::is_signed_v<T>) append_integer(out, s64(v));
    else append_unsigned(out, u64(v));
}
// Other pointers print their address in decimal. Character pointers are excluded so that they
// print as text through the const char* overload.
template <typename T>
    requires std::is_pointer_v<T> && (!std::is_same_v<T, const char*>) && (!std::is_same_v<T, char*>)
void append_format_value(std::string* out, T v) {
    append_unsigned(out, u64(reinterpret_cast<uintptr_t>(v)));
}

namespace format_detail {
// Once arguments run out, the rest of the format, including any further "%", is copied as it is.
inline void append_rest(std::string* out, std::string_view fmt) { out->append(fmt); }
template <typename First, typename... Rest>
void append_rest(std::string* out, std::string_view fmt, const First& first, const Rest&... rest) {
    size_t at = fmt.find('%');
    // With no "%" left, the remaining arguments are dropped. For example, format("a %", 1, 2)
    // gives "a 1".
    if (at == std::string_view::npos) { out->append(fmt); return; }
    out->append(fmt.substr(0, at));
    append_format_value(out, first);
    append_rest(out, fmt.substr(at + 1), rest...);
}
}  // namespace format_detail

// Each "%" takes the next argument; a "%" without an argument stays as it is.
template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    std::string out;
    // Only a size guess; the string still grows as needed.
    out.reserve(fmt.size() + 16 * sizeof...(Args));
    format_detail::append_rest(&out, fmt, args...);
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
