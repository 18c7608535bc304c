/*
 * The screen message lists are a single global shared by the functions here. Debug lines are keyed
 * by call site. A repeat call from the same site rewrites its entry, so code that reports every
 * frame keeps one line rather than piling up. Timed notices get their start time from
 * screen_messages.now when added. They are removed only by expire_display_messages, which drops
 * those past their time or emptied by end_display_message. List order is not kept on removal.
 */
#include "core/screen_messages.h"


Screen_Messages screen_messages;

Source_Code_Location location_of(Call_Site where) {
    return {where.file, s64(where.line), s64(where.column)};
}

namespace {

// Directory part and file-name part of a path.
void split_path(std::string_view path, std::string_view* directory, std::string_view* file) {
    size_t slash = path.find_last_of("/\\");
    *directory = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    *file = slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Line and column are compared first because they are cheap. File and directory are then compared
// as separate parts of the path.
bool same_location(const Source_Code_Location& a, const Source_Code_Location& b) {
    if (a.line_number != b.line_number || a.character_number != b.character_number) return false;
    std::string_view dir_a, file_a, dir_b, file_b;
    split_path(a.fully_pathed_filename, &dir_a, &file_a);
    split_path(b.fully_pathed_filename, &dir_b, &file_b);
    return file_a == file_b && dir_a == dir_b;
}

}  // namespace

// An existing entry for this site is overwritten in place, colour included. Only a new site adds
// an entry.
void debug_message(std::string_view text, Color color, Source_Code_Location location) {
    for (Debug_Message& entry : screen_messages.debug_messages) {
        if (same_location(entry.location, location)) {
            entry.content = text;
            entry.color = color;
            return;
        }
    }
    screen_messages.debug_messages.push_back({location, std::string(text), color});
}

void display_message(std::string_view text, f32 show_for, Color color) {
    screen_messages.display_messages.push_back({std::string(text), show_for, screen_messages.now, color});
}

void clear_debug_messages() { screen_messages.debug_messages.clear(); }

// The text is blanked rather than erased, so the list does not shift while it is walked. The
// emptied entry goes at the next expiry.
void end_display_message(std::string_view text) {
    for (Display_Message& message : screen_messages.display_messages)
        if (message.text == text) message.text.clear();  // dropped when notices next expire
}

void expire_display_messages(f32 now) {
    auto& list = screen_messages.display_messages;
    for (size_t i = 0; i < list.size();) {
        // A notice with show_for 2 started at 10 survives now = 12 and goes at any time past 12.
        if (list[i].display_start + list[i].show_for < now || list[i].text.empty()) {
            // Swap-remove: this costs O(1) per removal but reorders the notices.
            list[i] = std::move(list.back());
            list.pop_back();
            continue;  // look at the entry moved into this place
        }
        i += 1;
    }
}
