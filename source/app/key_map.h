#pragma once
// The key map: every key and mouse action of the game, the editor and the command
// palette with what it does, in one table. The overlay (F2 held, or the palette
// command "keys") draws the rows of the current mode from it, and a test holds the
// README's key table to it row for row.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/input.h"

// Where a binding works.
enum class Key_Where : u8 { Editor, Game, Both, Palette };

struct Key_Binding {
    Key_Where where;
    std::string_view keys;    // as the user names them: "Control+Shift+Z"
    std::string_view action;  // what they do
};

// The key that shows the key map while it is held: used by neither the game nor the editor.
constexpr u32 KEY_MAP_KEY = Key_F2;
constexpr std::string_view KEY_MAP_COMMAND = "keys";

std::span<const Key_Binding> key_bindings();
std::string_view key_where_name(Key_Where where);

// The README's line for a binding: "| KEYS | WHERE | ACTION |".
std::string key_map_readme_row(const Key_Binding& binding);
// The README's key table: its header, the separator and one row per binding.
std::string key_map_readme_table();

// The rows the overlay shows in a mode (Editor or Game): that mode's bindings,
// then those of both modes, then the palette's, each in table order.
std::vector<Key_Binding> key_map_rows(Key_Where mode);
std::string key_map_title(Key_Where mode);
// The heading over a group of rows: "In the editor", "In both modes", ...
std::string_view key_where_heading(Key_Where where);
// What the overlay lists, top to bottom: the rows of key_map_rows, each group
// under its heading.
struct Key_Map_Item {
    bool heading = false;
    Key_Where where = Key_Where::Editor;
    std::string_view keys;    // the heading's text when `heading`
    std::string_view action;  // empty for a heading
};
std::vector<Key_Map_Item> key_map_items(Key_Where mode);
// One overlay row as the log tells it: the keys, " : ", the action.
std::string key_map_row_text(const Key_Binding& binding);

// Where the overlay's text goes, given the number of lines (rows and headings) and
// the widths of the widest keys, actions and title at a text size of one pixel: the
// largest text size (18 down to 8) and fewest columns (1 to 3) with which every
// line fits the window inside its margins.
struct Key_Map_Layout {
    f32 text_size = 18;
    f32 line_height = 22;
    s64 columns = 1;
    s64 rows_per_column = 0;
    f32 column_width = 0;  // keys, gap, action
    f32 action_x = 0;      // from the column's left edge
    f32 left = 0, top = 0, width = 0, height = 0;  // the box
    bool fits = false;     // false: the smallest size in the most columns, clipped
};
Key_Map_Layout layout_key_map(s64 line_count, f32 keys_width_per_pixel, f32 action_width_per_pixel, f32 title_width_per_pixel,
                              f32 window_width, f32 window_height);

// The overlay's state: shown while F2 is held or after "keys" pinned it.
struct Key_Map_Overlay {
    bool pinned = false;
    bool key_held_before = false;
    bool shown = false;
    Key_Where shown_mode = Key_Where::Editor;
};
extern Key_Map_Overlay key_map_overlay;

// The palette command: pins the key map, or unpins it.
void toggle_key_map_pinned();
// Whether the overlay shows in this frame; a new press of F2 ends a pin (the map
// then shows while F2 is held).
bool key_map_visible(Key_Map_Overlay* overlay, bool key_held, bool palette_open);
// Once per frame, before the palette: draws the key map of the current mode over
// the frame while it is visible, and logs what it drew when it appears or the mode
// changes ("key map shown: editor, N lines", then one line per drawn row).
void key_map_update_and_draw();
