/*
 * Turns a name a player asks for into one fit to show: each UTF-8 character is decoded in turn,
 * invalid bytes and control or formatting characters become "?", and a table of where each output
 * character begins lets spaces be trimmed and the length be counted in characters rather than
 * bytes. The rest gives taken names a numbered suffix, builds default names, and packs a name into
 * a fixed-size Player_Name message and reads it back out.
 */
#include "game/player_names.h"

#include <algorithm>

#include "core/strings.h"

namespace {

// Unicode's control characters, the line and paragraph separators, and its
// formatting characters (invisible marks that reorder or hide text).
bool is_control_or_format(u32 c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x00AD || c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x08E2 || c == 0x180E || c == 0xFEFF || c == 0x110BD ||
        c == 0x110CD || c == 0xE0001)
        return true;
    if (c >= 0x0600 && c <= 0x0605) return true;
    if (c >= 0x200B && c <= 0x200F) return true;
    if (c >= 0x2028 && c <= 0x202E) return true;
    if (c >= 0x2060 && c <= 0x206F) return true;
    if (c >= 0xFFF9 && c <= 0xFFFB) return true;
    if (c >= 0x13430 && c <= 0x1343F) return true;
    if (c >= 0x1BCA0 && c <= 0x1BCA3) return true;
    if (c >= 0x1D173 && c <= 0x1D17A) return true;
    if (c >= 0xE0020 && c <= 0xE007F) return true;
    return false;
}

// The code point of the well-formed UTF-8 sequence at `at` and its length, or a
// length of 0 for an invalid byte (overlong forms, surrogates and values past
// U+10FFFF are invalid).
size_t decode_utf8(std::string_view text, size_t at, u32* code_point) {
    u8 lead = u8(text[at]);
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    size_t length = 0;
    u32 c = 0, least = 0;
    // The lead byte sets the length: 110xxxxx gives two bytes, 1110xxxx three and 11110xxx four; a
    // lone continuation byte (10xxxxxx) or a byte from 0xF8 up falls to the return of 0. For "é"
    // as C3 A9, c starts as 0xC3 & 0x1F = 3 and becomes (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) length = 2, c = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, c = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07, least = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text counts as invalid instead of reading past it.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; i += 1) {
        u8 next = u8(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 least for two bytes.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *code_point = c;
    return length;
}

}  // namespace

Player_Name_Refusal clean_player_name(std::string_view wish, std::string* cleaned) {
    cleaned->clear();
    std::string out;
    std::vector<size_t> starts;  // where each character begins in `out`
    for (size_t at = 0; at < wish.size();) {
        u32 c = 0;
        size_t length = decode_utf8(wish, at, &c);
        // One entry per output character, taken before it is appended, so a "?" also gets an entry
        // and indices into `starts` count characters.
        starts.push_back(out.size());
        if (length == 0 || is_control_or_format(c)) {
            out += '?';
            // An invalid byte skips only itself, so the bytes after it are decoded afresh, and
            // each stray byte becomes its own "?".
            at += length == 0 ? 1 : length;
        } else {
            out.append(wish.substr(at, length));
            at += length;
        }
    }
    // Spaces at either end are dropped: " " would be a name nobody could see.
    size_t first = 0, last = starts.size();
    // Looks only at a character's first byte, so only the one-byte U+0020 counts as a space; the
    // first byte of a multi-byte character is never 0x20.
    auto is_space_at = [&](size_t i) { return out[starts[i]] == ' '; };
    while (first < last && is_space_at(first)) first += 1;
    while (last > first && is_space_at(last - 1)) last -= 1;
    if (first == last) return Player_Name_Refusal::Empty;
    // Counts characters, so 24 two-byte characters (48 bytes) still pass.
    if (last - first > PLAYER_NAME_MAX_CHARACTERS) return Player_Name_Refusal::Too_Long;
    // The byte offset just past the last kept character, which is the end of `out` when no
    // trailing space was trimmed.
    size_t end = last < starts.size() ? starts[last] : out.size();
    *cleaned = out.substr(starts[first], end - starts[first]);
    return Player_Name_Refusal::None;
}

const char* player_name_refusal_text(Player_Name_Refusal reason) {
    switch (reason) {
        case Player_Name_Refusal::Empty: return "The server refused your name: it has no visible character.";
        case Player_Name_Refusal::Too_Long: return "The server refused your name: a name has at most 24 characters.";
        default: return "The server refused your name.";
    }
}

std::string unique_player_name(const std::string& name, const std::vector<std::string_view>& taken) {
    auto is_taken = [&](const std::string& candidate) { return std::find(taken.begin(), taken.end(), candidate) != taken.end(); };
    if (!is_taken(name)) return name;
    // Tries 2, 3, ... in order; with "Ann" and "Ann (2)" taken the result is "Ann (3)".
    for (size_t n = 2;; n += 1) {
        std::string candidate = format("% (%)", name, n);
        if (!is_taken(candidate)) return candidate;
    }
}

std::string default_player_name(u16 player_id) { return format("Player %", player_id); }

Net_Message player_name_message(u16 player_id, std::string_view name) {
    Net_Message message;
    message.type = Net_Message_Type::Player_Name;
    message.player_name.player_id = player_id;
    size_t length = std::min<size_t>(name.size(), PLAYER_NAME_WIRE_BYTES);
    // Never half a character: continuation bytes at the cut go with it.
    while (length > 0 && length < name.size() && (u8(name[length]) & 0xC0) == 0x80) length -= 1;
    message.player_name.length = u8(length);
    std::copy(name.begin(), name.begin() + s64(length), message.player_name.bytes);
    return message;
}

std::string_view player_name_of(const Net_Message_Player_Name& message) {
    // The length field is clamped, so a message claiming more never reads beyond `bytes`.
    return {reinterpret_cast<const char*>(message.bytes), std::min<size_t>(message.length, PLAYER_NAME_WIRE_BYTES)};
}
