/*
 * Fills an existing record in place from JSON text, guided by its Type_Descriptor. The text is
 * first checked for trailing characters, then parsed without exceptions, then read_value walks the
 * descriptor recursively and writes each field at its byte offset. A field with a wrong or
 * out-of-range value is logged and keeps its current contents while the other fields are still
 * read, and a missing key leaves its member alone. Integers are checked against the field's size
 * and signedness, 4-byte floats are clamped, and growable arrays are rebuilt to the JSON array's
 * length.
 */
#include "entity/json_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/array.h"
#include "core/text_scan.h"

namespace {

using Json = nlohmann::json;

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the first JSON value in `text` (after leading whitespace), found by
// matching brackets outside strings; the parser then checks the value itself. Lets
// text after a complete value be reported as trailing rather than as a syntax error.
size_t end_of_first_value(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_json_whitespace(text[i])) i += 1;
    if (i == text.size()) return i;
    // A bare scalar ends at the first whitespace or structural character; for example "12 x" ends
    // at index 2.
    if (text[i] != '{' && text[i] != '[' && text[i] != '"') {
        while (i < text.size() && !is_json_whitespace(text[i]) && text[i] != '{' && text[i] != '[' && text[i] != '"' &&
               text[i] != '}' && text[i] != ']' && text[i] != ',' && text[i] != ':')
            i += 1;
        return i;
    }
    s64 depth = 0;
    bool in_string = false;
    for (; i < text.size(); i += 1) {
        char c = text[i];
        if (in_string) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\') i += 1;
            else if (c == '"') {
                in_string = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '{' || c == '[') depth += 1;
        else if (c == '}' || c == ']') {
            depth -= 1;
            // Example: for {"a":[1]} x the closing brace at index 8 brings depth back to 0, so 9
            // is returned and " x" is reported as trailing.
            if (depth <= 0) return i + 1;
        }
    }
    // For an unclosed value the whole text is taken, and the parser then reports the error.
    return text.size();
}

const char* json_kind_name(const Json& value) { return value.type_name(); }

template <typename T>
void store(u8* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Example: a signed 2-byte type gives -32768 and 32767, an unsigned one gives 0 and 65535. 64 bits
// are handled on their own because shifting by 64 is undefined.
void integer_limits(const Type_Descriptor* t, s64* min_signed, u64* max_unsigned) {
    u64 bits = t->size * 8;
    if (t->is_signed) {
        *min_signed = bits == 64 ? std::numeric_limits<s64>::min() : -(s64(1) << (bits - 1));
        *max_unsigned = bits == 64 ? u64(std::numeric_limits<s64>::max()) : (u64(1) << (bits - 1)) - 1;
    } else {
        *min_signed = 0;
        *max_unsigned = bits == 64 ? std::numeric_limits<u64>::max() : (u64(1) << bits) - 1;
    }
}

// Any size other than 1, 2 or 4 takes the 8-byte store; the narrowing casts keep the low bits,
// which gives the right two's-complement pattern for negative values.
void store_integer(u8* at, const Type_Descriptor* t, u64 bits) {
    switch (t->size) {
        case 1: store<u8>(at, u8(bits)); return;
        case 2: store<u16>(at, u16(bits)); return;
        case 4: store<u32>(at, u32(bits)); return;
        default: store<u64>(at, bits); return;
    }
}

void log_out_of_range(const std::string& text, s64 min, u64 max) {
    log_error("The value '%' is out of range. (It must be between % and %.)", text, min, max);
}

// Whole decimal text with an optional leading minus; the same values a JSON integer has.
bool parse_integer_text(std::string_view text, bool* negative, u64* magnitude, bool* overflow) {
    *negative = false;
    *magnitude = 0;
    *overflow = false;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        *negative = true;
        i += 1;
    }
    // A lone "-" or an empty string is rejected.
    if (i == text.size()) return false;
    for (; i < text.size(); i += 1) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        u64 digit = u64(c - '0');
        // After an overflow the magnitude stops growing, but the remaining characters are still
        // checked, so "99999999999999999999x" fails to parse instead of being reported out of
        // range.
        if (*magnitude > (std::numeric_limits<u64>::max() - digit) / 10) *overflow = true;
        else *magnitude = *magnitude * 10 + digit;
    }
    return true;
}

void log_mismatch(std::string_view field, const Type_Descriptor* t, const Json& value);

// Accepts JSON integers and strings holding whole decimal numbers, so "42" in a string stores 42,
// while 3.0 is rejected.
void read_integer(const Json& value, const Type_Descriptor* t, u8* at, std::string_view field) {
    bool negative = false, overflow = false;
    u64 magnitude = 0;
    std::string text;
    if (value.is_number_unsigned()) {
        magnitude = value.get<u64>();
        text = std::to_string(magnitude);
    } else if (value.is_number_integer()) {
        s64 v = value.get<s64>();
        negative = v < 0;
        // The negation is done in unsigned arithmetic, so the smallest s64 gets magnitude 2^63
        // without overflow.
        magnitude = negative ? u64(0) - u64(v) : u64(v);
        text = std::to_string(v);
    } else if (value.is_number_float() || value.is_string()) {
        // Numbers with a fraction or exponent, and strings that are not whole numbers.
        text = value.is_string() ? value.get<std::string>() : value.dump();
        // JSON floats always fail here, because only strings reach parse_integer_text.
        if (!value.is_string() || !parse_integer_text(text, &negative, &magnitude, &overflow)) {
            log_error("Could not parse \"%\" as an integer.", text);
            return;
        }
    } else {
        log_mismatch(field, t, value);
        return;
    }
    s64 min = 0;
    u64 max = 0;
    integer_limits(t, &min, &max);
    if (overflow) {
        log_out_of_range(text, min, max);
        return;
    }
    if (negative) {
        // "-0" stores 0 even for an unsigned field.
        if (magnitude == 0) {
            store_integer(at, t, 0);
            return;
        }
        // Example: for a signed byte min is -128, so min_magnitude is 128; "-128" is stored and
        // "-129" is out of range.
        u64 min_magnitude = u64(0) - u64(min);
        if (!t->is_signed || magnitude > min_magnitude) {
            log_out_of_range(text, min, max);
            return;
        }
        store_integer(at, t, u64(0) - magnitude);
        return;
    }
    if (magnitude > max) {
        log_out_of_range(text, min, max);
        return;
    }
    store_integer(at, t, magnitude);
}

void log_mismatch(std::string_view field, const Type_Descriptor* t, const Json& value) {
    log_error("Field \"%\" of type % cannot take a JSON %. Keeping its value.", field, t->name, json_kind_name(value));
}

// The key a member is read from: its name, or the one its JsonName note gives.
std::string_view json_key(const Type_Member& member) {
    // The first well-formed note wins; it needs at least one character between the parentheses and
    // no parentheses inside them, and a malformed note is logged and skipped.
    for (std::string_view note : member.notes) {
        if (note.substr(0, NOTE_JSON_NAME_PREFIX.size()) != NOTE_JSON_NAME_PREFIX) continue;
        std::string_view rest = note.substr(NOTE_JSON_NAME_PREFIX.size());
        if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')' ||
            rest.substr(1, rest.size() - 2).find_first_of("()") != std::string_view::npos) {
            log_error("Invalid JsonName note format. Expected a name in parenthesis, but the note was \"%\".", note);
            continue;
        }
        return rest.substr(1, rest.size() - 2);
    }
    return member.name;
}

bool read_value(const Json& value, const Type_Descriptor* t, u8* at, std::string_view field);

bool read_struct(const Json& value, const Type_Descriptor* type, u8* record) {
    for (const Type_Member& member : type->members) {
        if (member_has_note(member, NOTE_DONT_SERIALIZE)) continue;
        std::string_view key = json_key(member);
        auto found = value.find(key);
        if (found == value.end()) continue;
        // Logs name the member, not its JSON key. The result is ignored, so a bad member never
        // fails the enclosing struct.
        read_value(*found, member.type, record + member.offset, member.name);
    }
    return true;
}

// A growable array takes the JSON array's elements, each starting from its type's defaults.
void read_array(const Json& value, const Type_Descriptor* t, u8* at, std::string_view field) {
    const Type_Descriptor* element = t->target;
    Array<u8> bytes;
    // The array header is copied in and out as Array<u8>, because the element type is known only
    // through the descriptor.
    std::memcpy(&bytes, at, sizeof bytes);
    u64 count = value.size();
    // If count times the element size would not fit in s64, the field is left as it was; a zero
    // element size divides by 1.
    if (count > u64(std::numeric_limits<s64>::max()) / (element->size ? element->size : 1)) return;
    // The old buffer is released with std::free, matching the calloc below.
    std::free(bytes.data);
    bytes = {};
    if (count) {
        bytes.data = static_cast<u8*>(std::calloc(count, element->size));
        if (!bytes.data) std::abort();  // out of memory is not a condition the program can recover from
        bytes.count = bytes.capacity = s64(count);
    }
    for (u64 i = 0; i < count; i += 1) {
        u8* item = bytes.data + i * element->size;
        // calloc zeroes the memory, then the element's defaults are laid down, so keys missing in
        // JSON keep those defaults.
        initialize_record(element, item);
        read_value(value[i], element, item, field);
    }
    std::memcpy(at, &bytes, sizeof bytes);
}

bool read_value(const Json& value, const Type_Descriptor* t, u8* at, std::string_view field) {
    // null is accepted for every kind, but only a pointer is written; any other field keeps its
    // value.
    if (value.is_null()) {
        if (t->kind == Type_Kind::Pointer) store<void*>(at, nullptr);
        else log_error("Got NULL value for non-pointer type % of field \"%\". Assigning default value instead.", t->name, field);
        return true;
    }
    switch (t->kind) {
        case Type_Kind::Integer:
            read_integer(value, t, at, field);
            return true;
        case Type_Kind::Float:
            if (!value.is_number()) break;
            // Integer JSON numbers are accepted too. Example: 1e39 for an f32 stores the largest
            // float, while 8-byte fields take the double unchanged.
            if (t->size == 4) {
                // Beyond the float range the nearest float is the largest one.
                f64 v = value.get<f64>();
                constexpr f64 largest = f64(std::numeric_limits<f32>::max());
                store<f32>(at, f32(v > largest ? largest : v < -largest ? -largest : v));
            }
            else store<f64>(at, value.get<f64>());
            return true;
        case Type_Kind::Bool:
            if (!value.is_boolean()) break;
            store<bool>(at, value.get<bool>());
            return true;
        case Type_Kind::String:
            if (!value.is_string()) break;
            *reinterpret_cast<std::string*>(at) = value.get_ref<const std::string&>();
            return true;
        case Type_Kind::Struct:
            // Entity references and brushes carry a special mark, so they fall through to the
            // mismatch log.
            if (!value.is_object() || t->special != Type_Special::None) break;
            return read_struct(value, t, at);
        case Type_Kind::Array:
            if (!value.is_array() || t->array_is_view) break;
            read_array(value, t, at, field);
            return true;
        default: break;
    }
    log_mismatch(field, t, value);
    // Only a top-level failure reaches the caller as false.
    return false;
}

}  // namespace

bool read_json_record(std::string_view text, const Type_Descriptor* type, void* record) {
    // Measuring the first value before parsing lets "{...} junk" be logged as trailing text
    // instead of as a syntax error.
    size_t end = end_of_first_value(text);
    std::string_view rest = text.substr(end);
    for (char c : rest) {
        if (!is_json_whitespace(c)) {
            log_error("Unexpected trailing characters: %", rest);
            return false;
        }
    }
    // With exceptions off, bad JSON gives a discarded value rather than a throw, and no message is
    // logged for it.
    Json value = Json::parse(text.data(), text.data() + end, nullptr, false);
    if (value.is_discarded()) return false;
    return read_value(value, type, static_cast<u8*>(record), type->name);
}
