/*
 * Keeps the command palette's typed text as whole UTF-8 characters in a fixed buffer, turns one
 * update's input events into opening, closing, typing and selection moves, and ranks the commands
 * against the text. palette_input only records Enter as execute_requested;
 * choose_requested_command, after rank_commands has wrapped the selection into the list, copies
 * the highlighted entry into chosen, and run_chosen_command runs it in the next update and lets
 * the handler decide whether the palette stays open. Ranking is by score, then by gathered
 * position.
 */
#include "app/palette.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/log.h"

// The single palette that the frame functions and the command handlers act on.
Palette palette;

void set_palette_text(Palette* p, std::string_view text) {
    p->text_length = 0;
    append_palette_text(p, text);
}

void append_palette_text(Palette* p, std::string_view utf8) {
    size_t at = 0;
    while (at < utf8.size()) {
        // One character: its lead byte and the continuation bytes after it.
        size_t end = at + 1;
        while (end < utf8.size() && (u8(utf8[end]) & 0xC0) == 0x80) end += 1;
        size_t bytes = end - at;
        // The first character that does not fit ends the append, so nothing after it in the same
        // string is added either.
        if (p->text_length + s64(bytes) > PALETTE_TEXT_CAPACITY) return;
        std::memcpy(p->text + p->text_length, utf8.data() + at, bytes);
        p->text_length += s64(bytes);
        at = end;
    }
}

void remove_last_character(Palette* p) {
    if (p->text_length == 0) return;
    while (p->text_length > 0 && (u8(p->text[p->text_length - 1]) & 0xC0) == 0x80) p->text_length -= 1;
    if (p->text_length > 0) p->text_length -= 1;
}

void palette_input(Palette* p, const std::vector<Input_Event>& events) {
    for (const Input_Event& event : events) {
        if (event.type == Input_Event_Type::Text) {
            if (!p->open) continue;
            char bytes[4];
            u32 packed = event.text.utf8_char;
            // The event packs up to four bytes with the first in the lowest byte; a larger count
            // is clamped to 4 so the loop stays inside bytes.
            u8 count = event.text.utf8_count > 4 ? 4 : event.text.utf8_count;
            for (u8 i = 0; i < count; i += 1) bytes[i] = char((packed >> (8 * i)) & 0xFF);
            append_palette_text(p, {bytes, count});
            continue;
        }
        // Only presses count; a Key event whose flags lack Key_Pressed is ignored.
        if (event.type != Input_Event_Type::Key || !(event.key.flags & Key_Pressed)) continue;
        u32 key = event.key.key_code;
        // An Escape the editor used this update cannot open the palette, though it can still close
        // it.
        if (key == Key_Escape && p->escape_taken && !p->open) continue;
        // Only a press with no other flag set toggles; a press with further flags falls through to
        // the switch below. Toggling either way clears the text and the selection.
        if ((key == Key_Escape || key == Key_Tab) && event.key.flags == Key_Pressed) {
            p->open = !p->open;
            p->selection = 0;
            p->text_length = 0;
            log_message("Command palette %", p->open ? "opened" : "closed");
            continue;
        }
        if (!p->open) continue;
        switch (key) {
            case Key_Backspace: remove_last_character(p); break;
            case Key_Return: p->execute_requested = true; break;
            case Key_Escape: p->open = false; break;  // only a repeat reaches here
            // The selection moves without bounds here; rank_commands wraps it into the list before
            // it is drawn or used.
            case Key_Arrow_Up: p->selection -= 1; break;
            case Key_Arrow_Down: p->selection += 1; break;
            default: break;
        }
    }
    // Reset after every call, so the editor must set it again in each update where it takes
    // Escape.
    p->escape_taken = false;
}

void palette_input(const std::vector<Input_Event>& events) { palette_input(&palette, events); }

s64 palette_score(std::string_view name, std::string_view text) {
    s64 sum = 0;
    size_t cursor = 0;
    bool previous_matched = false;
    for (size_t i = 0; i < name.size() && cursor < text.size(); i += 1) {
        if (name[i] != text[cursor]) {
            previous_matched = false;
            continue;
        }
        // Consecutive matches are worth 6, a scattered one 1, and matching the first character of
        // both earns 10 more. Example: "level test" against "lvl": the first l gives 11, v gives 1
        // after an e, the second l gives 1 after another e, 13 in all; every text character was
        // found, so the score is -23.
        sum += previous_matched ? 6 : 1;
        if (i == 0 && cursor == 0) sum += 10;
        previous_matched = true;
        cursor += 1;
    }
    // Greedy: each text character takes the first later match in the name, and scanning stops once
    // the text is used up. An empty text scores -10 for every name.
    return -sum - (cursor == text.size() ? 10 : 0);
}

namespace {

// Ties keep the providers' order: the key is the score, then the position in the
// gathered list, so equal scores (all levels matching "lvl te") rank the same way
// every frame.
struct Ranked {
    s64 score = 0;
    size_t index = 0;
    Command command;
};

// The index makes every key distinct, so the order of equal scores does not depend on how the sort
// moves elements.
bool ranks_before(const Ranked& a, const Ranked& b) { return a.score != b.score ? a.score < b.score : a.index < b.index; }

void quicksort(std::vector<Ranked>* items, s64 low, s64 high) {
    std::vector<Ranked>& v = *items;
    while (low < high) {
        // The pivot copies only the key, not the command and its strings.
        Ranked pivot{v[size_t(low + (high - low) / 2)].score, v[size_t(low + (high - low) / 2)].index, {}};
        s64 i = low, j = high;
        // Hoare partition: i stops at a key not below the pivot, j at one not above it, and the
        // pair is swapped until they cross; then low..j and i..high are the two sides.
        while (i <= j) {
            while (ranks_before(v[size_t(i)], pivot)) i += 1;
            while (ranks_before(pivot, v[size_t(j)])) j -= 1;
            if (i <= j) {
                std::swap(v[size_t(i)], v[size_t(j)]);
                i += 1;
                j -= 1;
            }
        }
        // The smaller side by recursion, the larger by the loop: the depth stays logarithmic.
        if (j - low < high - i) {
            quicksort(items, low, j);
            low = i;
        } else {
            quicksort(items, i, high);
            high = j;
        }
    }
}

}  // namespace

void sort_commands(std::vector<Command>* commands, std::string_view text) {
    std::vector<Ranked> ranked;
    ranked.reserve(commands->size());
    for (size_t i = 0; i < commands->size(); i += 1)
        ranked.push_back({palette_score((*commands)[i].display_name, text), i, std::move((*commands)[i])});
    // With an empty list high is -1 and the loop does not run.
    quicksort(&ranked, 0, s64(ranked.size()) - 1);
    // Each command is moved back in rank order; the vector keeps its size.
    for (size_t i = 0; i < ranked.size(); i += 1) (*commands)[i] = std::move(ranked[i].command);
}

s64 wrap_selection(s64 selection, s64 count) {
    if (count <= 0) return 0;
    s64 remainder = selection % count;
    // Example: selection 7 among 5 entries gives 2; selection -1 gives 4.
    return remainder < 0 ? count - 1 : remainder;
}

void rank_commands(Palette* p, std::vector<Command>* commands) {
    if (p->text_length > 0) sort_commands(commands, palette_text(*p));
    // Runs even with no text, so the selection is in range before choose_requested_command indexes
    // the list.
    p->selection = wrap_selection(p->selection, s64(commands->size()));
}

void choose_requested_command(Palette* p, const std::vector<Command>& commands) {
    bool requested = p->execute_requested;
    p->execute_requested = false;
    // The request is cleared even when nothing is chosen, so it never fires in a later frame.
    if (!requested || commands.empty()) return;
    // Copied: the handler may change what the list was built from.
    p->chosen = commands[size_t(p->selection)];
    p->has_chosen = true;
}

void run_chosen_command(Palette* p) {
    if (!p->has_chosen) return;
    // Taken out and cleared before the handler runs, so each choice runs once.
    Command command = std::move(p->chosen);
    p->chosen = {};
    p->has_chosen = false;
    bool close = false;
    log_message("Command palette: running \"%\"", command.display_name);
    if (command.handler) command.handler(command, &close);
    // A handler that leaves close false keeps the palette open, as information_line and
    // level_command do.
    p->open = !close;
}
