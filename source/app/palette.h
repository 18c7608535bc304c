#pragma once
// The command palette: Tab or Escape opens it over the game or the editor, typed
// text ranks the commands by a subsequence match, Enter runs the highlighted one.
// Its state and input handling live here; the commands in palette_commands.
#include <string>
#include <string_view>
#include <vector>

#include "game/input.h"

constexpr s64 PALETTE_TEXT_CAPACITY = 1024;

struct Command;
// Runs a command; sets *close when the palette closes afterwards.
using Command_Handler = void (*)(const Command& command, bool* close);

struct Command {
    std::string display_name;
    Command_Handler handler = nullptr;
    std::string argument;  // what the entry acts on: a level name, an autosave folder
};

struct Palette {
    bool open = false;
    char text[PALETTE_TEXT_CAPACITY] = {};
    s64 text_length = 0;
    s64 selection = 0;  // index into the ranked list
    bool execute_requested = false;
    // The command Enter chose, run at the start of the next frame update: a
    // command may replace the world that this frame's drawing still reads.
    Command chosen;
    bool has_chosen = false;
    // The editor cancelled a tool with this frame's Escape: it does not open the palette.
    bool escape_taken = false;
};

extern Palette palette;

inline std::string_view palette_text(const Palette& p) { return {p.text, size_t(p.text_length)}; }
void set_palette_text(Palette* p, std::string_view text);
// Appends whole UTF-8 characters; a character that no longer fits is dropped.
void append_palette_text(Palette* p, std::string_view utf8);
// Removes the last UTF-8 character: continuation bytes 0x80 to 0xBF, then the lead byte.
void remove_last_character(Palette* p);

// The events of one update: typing, opening and closing, Backspace, Enter, Up, Down.
void palette_input(Palette* p, const std::vector<Input_Event>& events);
// The program's palette: called after each game tick and once per editor frame.
void palette_input(const std::vector<Input_Event>& events);

// Lower is better: the match bonuses of `text` as a subsequence of `name`, negated,
// and 10 lower again when every text character was found.
s64 palette_score(std::string_view name, std::string_view text);
// In-place quicksort by score against `text` with the middle element as pivot;
// equal scores keep their order.
void sort_commands(std::vector<Command>* commands, std::string_view text);
// The remainder modulo `count`; a negative remainder becomes the last index.
s64 wrap_selection(s64 selection, s64 count);

// Sorts the commands by score against the text (when there is text) and wraps
// the selection into the list.
void rank_commands(Palette* p, std::vector<Command>* commands);
// Takes the selected command when Enter asked for it, to be run by run_chosen_command.
void choose_requested_command(Palette* p, const std::vector<Command>& commands);
// Runs the chosen command, if any; the palette stays open only when the handler
// leaves it so.
void run_chosen_command(Palette* p);
// First in the frame update, before anything of the frame is drawn.
void palette_run_chosen_command();
// Last in the frame update: gathers, ranks, draws in render layer 9 and takes the
// command Enter chose.
void palette_update_and_draw();
